// Ending a page from deep inside a stage: end_run throws RunEnd, which the
// stage's own entry catches (stage_status) and returns as the page's status
// with its message, so nothing but a status and its message leaves a stage.
// The caller (the command line, the library) takes the message from here;
// the text printed on the diagnostics route is the same message.
#pragma once

#include <string>
#include <utility>

namespace stavefix {

// How a stage ended: status 0 (and no message) when the page goes on, else
// the status and the message that says why, as printed (without its last
// line end).
struct RunEnd {
  int status = 0;
  std::string message;

  // True when the stage ended the page.
  bool ended() const { return status != 0; }
};

// Prints message and a line end on the calling thread's diagnostics route
// and returns it with status: for a stage that returns its end.
RunEnd print_end(int status, std::string message);

// print_end, then ends the current stage with status and message. Unwinding (not exit)
// keeps files closed and lets tests and fuzzers observe the outcome; hot
// loops (a fit's pivot) need no status check on every step.
[[noreturn]] void end_run(int status, std::string message);

// Ends the current stage with status and a message the caller has printed
// already (the warp prints its reports in band order, whatever the thread).
[[noreturn]] void end_run_printed(int status, std::string message);

// Runs a stage's body: status 0 when the page goes on, else the status and
// message end_run ended it with.
template <class Body>
RunEnd stage_status(Body&& body) {
  try {
    body();
    return RunEnd{};
  } catch (RunEnd& e) {
    return std::move(e);
  }
}

}  // namespace stavefix
