// --colour: the page's own colours moved by the field its grey page was
// straightened with.
#pragma once

#include "core/fatal.hpp"
#include "core/page.hpp"

namespace stavefix {

// True when some pixel of the W x H page in the pixel buffer has channels
// that differ.
bool has_colour(const Picture& pg, int W, int H);

// After straighten_planes: warps each of the three channels of the page as
// read (pg.image, blue, green, red) through pg.zx and pg.zy with the same
// exact forward mapping, back into pg.image channel by channel (a channel is
// read before it is overwritten). Each channel's darkness is stretched as
// the grey plane's (darkness_stretch), and each pixel then takes the grey
// output's tone: the mean of its channels is the grey page's byte (within
// rounding), its colour kept as far as black and white allow. The grey
// output is kept in pg.grey_store meanwhile; pg.z and pg.zo serve as
// scratch, so the grey planes are gone afterwards. Returns status 0; -1 and
// its message (printed too) when memory runs out; or the warp's end when a
// fatal warp condition ends the page (as for the grey warp).
RunEnd warp_colour(Page& pg);

}  // namespace stavefix
