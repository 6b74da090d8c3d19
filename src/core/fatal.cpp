// The one way a stage ends the page from deep inside: unwind to the stage's
// entry (stage_status) with a status and its message.
#include "core/fatal.hpp"

#include "core/diagnostics.hpp"

namespace stavefix {

RunEnd print_end(int status, std::string message) {
  diag_text(message.data(), message.size());
  diag_text("\n", 1);
  return RunEnd{status, std::move(message)};
}

void end_run(int status, std::string message) {
  RunEnd end = print_end(status, std::move(message));
  diag_flush();
  throw end;
}

void end_run_printed(int status, std::string message) {
  diag_flush();
  throw RunEnd{status, std::move(message)};
}

}  // namespace stavefix
