// finish_document: the document stages an option set asks for, in order.
#include "document/document.hpp"

namespace stavefix {

/// The paper map is measured once on the straightened plane; the sheet and
/// the music are found on it before cleaning changes it; black and white
/// always works on the cleaned page; the crop comes last.
void finish_document(Page& pg, const DocumentOptions& o, int* W, int* H, Box* kept) {
  if (kept) *kept = Box{0, 0, *W, *H};
  if (!o.any() || *W <= 0 || *H <= 0) return;
  const PaperMap map = paper_level(pg.zo, *W, *H, pg.threads);
  Box keep{0, 0, *W, *H};
  if (o.crop != Crop::none) {
    keep = find_sheet(pg, pg, map);
    if (o.crop == Crop::music) keep = music_box(pg, pg, pg.zo, map, keep);
  }
  if (o.clean || o.bw) clean_paper(pg.zo, *W, *H, map, pg.threads);
  if (o.bw) black_white(pg.zo, *W, *H, map, pg.threads);
  if (keep.x0 == 0 && keep.y0 == 0 && keep.x1 == *W && keep.y1 == *H) return;
  if (kept) *kept = keep;
  crop_plane(pg.zo, keep);
  *W = pg.W = keep.width();
  *H = pg.H = keep.height();
}

}  // namespace stavefix
