// State of the stave tracker: the correction that carries over from column to
// column and candidate to candidate (held in detection's scratch).
#pragma once

#include "staves/detection.hpp"

namespace stavefix {

// Sets the carried correction back to its starting value 0 (new page, tests).
void reset_tracker(Detection& det);

}  // namespace stavefix
