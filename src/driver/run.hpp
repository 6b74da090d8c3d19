// The command line and the page loop of the tool: single-file and numbered
// series modes, tilt arguments, and the exit status of a run.
#pragma once

namespace stavefix {

// Runs the tool on the given arguments; returns the process exit status.
int run(int argc, char** argv);

}  // namespace stavefix
