// What the library hands back of a straightened page: grey or colour
// pixels after the document steps, and the --show picture.
#pragma once

#include <vector>

#include <stavefix/stavefix.hpp>

#include "core/fatal.hpp"
#include "core/page.hpp"
#include "pipeline/show.hpp"

namespace stavefix {

// After straighten_planes on the W x H page: the document steps the options
// ask for, with the colour warp when colour is set and the page in colour
// (warp_colour; black and white is refused before), then the
// output pixels into *out, as the command line writes them. Status 0, else
// the colour warp's end (its status and message) when it could not go on.
RunEnd page_output(Page& pg, int W, int H, bool colour, const StraightenOptions& options,
                   StraightenResult* out);

// The kept page with the staves of pg drawn over it, as red, green, blue
// bytes into *out.
void show_output(ShowPage& kept, const Page& pg, StraightenResult* out);

}  // namespace stavefix
