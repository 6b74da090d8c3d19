// The operator pause after a warp diagnostic: one character from standard input.
// With standard input closed or at its end the run goes straight on.
#pragma once

namespace stavefix {

void wait_for_key();

}  // namespace stavefix
