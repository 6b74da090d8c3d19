// --colour: the page's own colours moved by the field its grey page was
// straightened with.
#pragma once

#include "core/page.hpp"

namespace stavefix {

// True when some pixel of the W x H page in the pixel buffer has channels
// that differ.
bool has_colour(const Page& pg, int W, int H);

// After straighten_planes: warps each of the three channels of the page as
// read (pg.image, blue, green, red) through pg.zx and pg.zy with the same
// exact forward mapping, back into pg.image channel by channel (a channel is
// read before it is overwritten). The channels are taken as darkness
// 255 - value, unstretched, so colours keep their values. Uses pg.z and pg.zo
// as scratch: the grey planes are gone afterwards. Returns 0, or the warp's
// status when a fatal warp condition ends the page (as for the grey warp).
int warp_colour(Page& pg);

}  // namespace stavefix
