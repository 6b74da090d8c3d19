// Where the stages' progress and diagnostics go: standard error, unless the
// calling thread has routed them elsewhere (the library collects them into
// its page report). The route is per thread; core/parallel.hpp hands the
// caller's route to the threads it starts, so a page's messages follow it.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace stavefix {

// write(context, text, n) takes n bytes of text; write == nullptr means
// standard error. A route shared by several threads must lock itself.
struct DiagnosticRoute {
  void (*write)(void* context, const char* text, std::size_t n) = nullptr;
  void* context = nullptr;
};

// The calling thread's route.
DiagnosticRoute diagnostic_route();

// Sets the calling thread's route and returns the one it replaces.
DiagnosticRoute route_diagnostics(DiagnosticRoute route);

// Writes formatted text to the calling thread's route.
[[gnu::format(printf, 1, 2)]] void diag(const char* fmt, ...);

// diag with a va_list.
void vdiag(const char* fmt, std::va_list ap);

// Writes n bytes to the calling thread's route.
void diag_text(const char* text, std::size_t n);

// Flushes standard error when the route is standard error.
void diag_flush();

// Sets a route for the life of a scope, then restores the one before.
class DiagnosticScope {
 public:
  explicit DiagnosticScope(DiagnosticRoute route) : old_(route_diagnostics(route)) {}
  ~DiagnosticScope() { route_diagnostics(old_); }
  DiagnosticScope(const DiagnosticScope&) = delete;
  DiagnosticScope& operator=(const DiagnosticScope&) = delete;

 private:
  DiagnosticRoute old_;
};

}  // namespace stavefix
