// Signal handlers that leave no partial output behind.
#include "driver/interrupt.hpp"

#include <signal.h>

#include "page_file/safe_output.hpp"

namespace stavefix {

namespace {

/// Async-signal-safe: unlinks, then ends the process by the same signal
/// (its exit status tells the caller what happened).
extern "C" void on_interrupt(int sig) {
  remove_temporary_outputs();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void remove_outputs_on_interrupt() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace stavefix
