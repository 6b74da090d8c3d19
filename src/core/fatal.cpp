// The one way a stage ends the run: unwind to the driver with a status.
// The driver's catch handler turns it into the exit status of the process.
#include "core/fatal.hpp"

#include "core/diagnostics.hpp"

namespace stavefix {

void end_run(int status) {
  diag_flush();
  throw RunEnd{status};
}

}  // namespace stavefix
