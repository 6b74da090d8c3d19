// The one way a stage ends the page from deep inside: unwind to the stage's
// entry (stage_status) with a status.
#include "core/fatal.hpp"

#include "core/diagnostics.hpp"

namespace stavefix {

void end_run(int status) {
  diag_flush();
  throw RunEnd{status};
}

}  // namespace stavefix
