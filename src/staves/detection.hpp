// Detection's own scratch for a page: what seeding and tracking keep while
// they work, none of it read outside staves/. One record lives beside the
// page record for a whole run; only its storage outlives a page (seeding
// starts every page afresh).
#pragma once

#include <memory>
#include <vector>

#include "core/page.hpp"

namespace stavefix {

constexpr int REJECTED_KEPT = 256;  // rejected candidates' curves a page remembers
// Rejected candidates after which a page's seeding ends: a page of music
// rejects a handful; a page of texture (wood, cloth, hatching) would track
// hundreds of candidates across the whole width.
constexpr int REJECTED_MAX = 128;

struct ScaledDetection;

struct Detection {
  Detection();
  ~Detection();
  Detection(const Detection&) = delete;
  Detection& operator=(const Detection&) = delete;

  // Curves of the candidates rejected on this page, rows of W floats (NaN
  // where the candidate has no value), at most REJECTED_KEPT of them, the
  // oldest overwritten first: seeding skips a group that lies on one.
  std::vector<float> rejected;
  int nrejected = 0;  // rejected so far on this page

  // Seeding's five-line groups, found ahead of seeding on any thread: a list
  // per chunk of columns (five line rows a group, lowest line first, in the
  // order found), and per column its first group in its chunk's list and its
  // number of groups.
  std::vector<std::vector<double>> group_lines;
  std::vector<int> group_first, group_count;
  // Rows of W for the first column's candidates tracked ahead on other threads.
  std::vector<double> ahead_rows;

  // The tracker's carried correction: it outlives candidates on purpose (a
  // page's staves share their drift); 0 at the start of every page.
  double corr = 0.0;

  // The plane of a page whose lines camera shake doubled, each lower copy
  // taken out (empty until a page needs it).
  std::vector<float> undoubled;

  // The factor detection's plane was resampled by (1: detection ran on the
  // page itself).
  double detect_scale = 1.0;
  // Detection of a page brought to a standard scale (null until a page needs
  // one); its stave rows are mapped back onto the page's.
  std::unique_ptr<ScaledDetection> scaled;
};

// A page resampled for detection: its own record (the plane in its store, its
// own stave list) and its own scratch.
struct ScaledDetection {
  Page page;
  Detection detection;
};

}  // namespace stavefix
