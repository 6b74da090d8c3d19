// Run-wide state of the stave tracker: the correction that carries over from
// column to column, candidate to candidate and page to page (held in the page
// record, which lives for the whole run).
#pragma once

#include "core/page.hpp"

namespace stavefix {

// Sets the carried correction back to its starting value 0 (new run, tests).
void reset_tracker(Page& pg);

}  // namespace stavefix
