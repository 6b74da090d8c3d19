// describe_page: the page's staves in order down the page, with how far each
// strayed from level before and how level it is after.
#include <cmath>

#include "report/page_report.hpp"

namespace stavefix {

/// Before: the largest distance of the smoothed centre from its mean over
/// the stave's own columns (the field fills columns beyond them later).
void describe_page(const Picture& pic, const StaveList& list, PageReport* rep, bool with_curves) {
  rep->width = pic.W;
  rep->height = pic.H;
  rep->turned = pic.turned;
  rep->staves_seen = list.staves_seen;
  rep->line_thickness = list.line_thickness;
  rep->line_spacing = list.line_spacing;
  rep->staves_left_as_read = list.staves_kept;
  rep->staves.clear();
  if (list.stave_count == 0 && rep->status == "ok") rep->status = "no staves";
  for (int i = 0; i < list.stave_count; ++i) {
    const int s = list.ord[static_cast<std::size_t>(i)];
    StaveReport st;
    st.number = i + 1;
    st.left = list.xl[static_cast<std::size_t>(s)];
    st.right = list.xr[static_cast<std::size_t>(s)];
    st.spacing = list.spacing[static_cast<std::size_t>(s)];
    const double* smooth_centre = list.smooth_centre[s];
    double sum = 0;
    int n = 0;
    for (int x = st.left; x <= st.right; ++x)
      if (!std::isnan(smooth_centre[x])) sum += smooth_centre[x], ++n;
    const double mean = n ? sum / n : 0;
    for (int x = st.left; x <= st.right; ++x)
      if (!std::isnan(smooth_centre[x])) st.before = std::fmax(st.before, std::fabs(smooth_centre[x] - mean));
    if (with_curves) st.centre.assign(smooth_centre + st.left, smooth_centre + st.right + 1);
    level_after(pic, list, s, &st);
    rep->staves.push_back(std::move(st));
  }
}

}  // namespace stavefix
