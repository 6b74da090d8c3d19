// Ending a page from deep inside a stage: end_run throws RunEnd, which the
// stage's own entry catches (stage_status) and returns as the page's status,
// so nothing but a status leaves a stage.
#pragma once

namespace stavefix {

struct RunEnd {
  int status;
};

// Ends the current stage with the given status. The caller has already
// printed its message. Unwinding (not exit) keeps files closed and lets tests
// and fuzzers observe the outcome; hot loops (a fit's pivot, a warp cell no
// rule covers) need no status check on every step.
[[noreturn]] void end_run(int status);

// Runs a stage's body: 0 when the page goes on, else the status end_run
// ended it with.
template <class Body>
int stage_status(Body&& body) {
  try {
    body();
    return 0;
  } catch (const RunEnd& e) {
    return e.status;
  }
}

}  // namespace stavefix
