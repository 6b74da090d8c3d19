// The operator pause after a warp diagnostic: one character from standard input.
// With standard input closed or at its end getchar returns EOF and the run goes on.
#include "warp/pause.hpp"

#include <cstdio>

namespace stavefix {

void wait_for_key() {
  std::fflush(stderr);
  (void)std::getchar();
}

}  // namespace stavefix
