// --colour: the page's own colours moved by the field its grey page was
// straightened with, then through the document steps its grey page takes.
#pragma once

#include "core/fatal.hpp"
#include "core/page.hpp"
#include "document/document.hpp"

namespace stavefix {

// True when some pixel of the W x H page in the pixel buffer has channels
// that differ.
bool has_colour(const Picture& pg, int W, int H);

// After straighten_planes on the *W x *H page: the document steps `doc` asks
// for run on the grey plane first (finish_document: clean, crop), then each
// of the three channels of the page as read (pg.image, blue, green, red) is
// warped through pg.zx and pg.zy with the same exact forward mapping, back
// into pg.image channel by channel (a channel is read before it is
// overwritten). Each channel's darkness is stretched as the grey plane's
// (darkness_stretch), and each pixel then takes the grey output's tone: the
// mean of its channels is the grey page's byte (within rounding), its colour
// kept as far as black and white allow. With doc.clean the paper's colour
// is made neutral and each pixel's colour is scaled as the cleaner scaled
// its grey (see clean_colour), so that paper the cleaner made white is white.
// The colour page is then cut to the grey page's box: *W and *H (and pg.W,
// pg.H) become its size and *kept (when given) the box kept, as
// finish_document gives them. doc.bw is not taken (black and white has no
// colour; the callers refuse it). The grey output is kept in pg.grey_store
// meanwhile; pg.z and pg.zo serve as scratch, so the grey planes are gone
// afterwards. Returns status 0; -1 and its message (printed too) when memory
// runs out; or the warp's end when a fatal warp condition ends the page (as
// for the grey warp).
RunEnd warp_colour(Page& pg, const DocumentOptions& doc, int* W, int* H, Box* kept = nullptr);

}  // namespace stavefix
