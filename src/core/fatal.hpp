// Ending the run from deep inside a stage: end_run throws RunEnd, which the
// driver catches and turns into the process exit status.
#pragma once

namespace stavefix {

struct RunEnd {
  int status;
};

// Ends the current run with the given exit status. The caller has already
// printed its message. Unwinding (not exit) keeps files closed and lets tests
// and fuzzers observe the outcome.
[[noreturn]] void end_run(int status);

}  // namespace stavefix
