// The per-thread route of the stages' messages; standard error by default.
#include "core/diagnostics.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace stavefix {

namespace {

thread_local DiagnosticRoute current;

}  // namespace

DiagnosticRoute diagnostic_route() { return current; }

DiagnosticRoute route_diagnostics(DiagnosticRoute route) {
  const DiagnosticRoute old = current;
  current = route;
  return old;
}

/// Standard error gets the text straight from vfprintf (the command line's
/// bytes as before); a route gets it formatted into a buffer first.
void vdiag(const char* fmt, std::va_list ap) {
  if (!current.write) {
    std::vfprintf(stderr, fmt, ap);
    return;
  }
  char small[256];
  std::va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(small, sizeof small, fmt, ap);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    current.write(current.context, small, static_cast<std::size_t>(n));
  } else {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    current.write(current.context, big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
}

void diag(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  vdiag(fmt, ap);
  va_end(ap);
}

void diag_text(const char* text, std::size_t n) {
  if (n == 0) return;
  if (!current.write) std::fwrite(text, 1, n, stderr);
  else current.write(current.context, text, n);
}

void diag_flush() {
  if (!current.write) std::fflush(stderr);
}

}  // namespace stavefix
