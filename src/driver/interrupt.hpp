// The tool's answer to being interrupted: SIGINT, SIGTERM and SIGHUP remove
// the temporary output files that have a name (the unnamed ones vanish with
// the process anyway), then end the process as the signal would have.
#pragma once

namespace stavefix {

// Installs the handlers (once, for the whole process).
void remove_outputs_on_interrupt();

}  // namespace stavefix
