// What a page's run found and did, for the command line's --report file and
// the library's result: the page, each stave before and after, the stages'
// times and the page's messages.
#pragma once

#include <string>
#include <vector>

#include "core/page.hpp"

namespace stavefix {

// Seconds each stage took on one page.
struct StageTimes {
  double read = 0;     // reading, tone and trim
  double grey = 0;     // the grey plane
  double flatten = 0;  // the detector's plane
  double detect = 0;   // stave detection
  double field = 0;    // tilts, gaps and the displacement field
  double warp = 0;     // the warp
  double write = 0;    // back to pixels and out
};

// One stave, numbered from 1 at the top (its order at the middle column).
struct StaveReport {
  int number = 0;
  int left = 0, right = 0;  // first and last column
  double spacing = 0;       // line spacing, px
  // How far the centre curve strays from its mean row over left..right, px.
  double before = 0;
  // Measured on the output plane with a five-line comb: columns where the
  // comb held, and the largest and RMS distance of its centre from their
  // mean (NaN when no column held).
  int after_columns = 0;
  double after_max = 0, after_rms = 0;
  std::vector<double> centre;  // the centre curve, columns left..right
};

struct PageReport {
  std::string input;       // file and page, as the progress line names them
  int width = 0, height = 0;  // after the trim
  double dpi = 0;
  double turned = 0;  // degrees the page was turned by before detection
  std::string status = "ok";  // ok, no staves, failed
  std::vector<StaveReport> staves;
  int staves_seen = 0;          // staves the vertical runs suggest
  double line_thickness = 0, line_spacing = 0;  // the page's measured scale
  int staves_left_as_read = 0;  // staves the level check left unstraightened
  std::string messages;         // the stages' diagnostics on this page
  StageTimes times;
};

// Fills the page part of rep from a page straight through the pipeline (its
// planes, stave list and zy still in place). with_curves: keep each centre curve.
void describe_page(const Picture& pic, const StaveList& list, PageReport* rep, bool with_curves);

// Measures stave s of the list on the output plane pic.zo; sets the after_* fields.
void level_after(const Picture& pic, const StaveList& list, int s, StaveReport* st);

// s as a JSON string, quotes included, appended to out.
void put_json_string(std::string& out, const std::string& s);

// The records as JSON: {"pages": [...]}, numbers with enough digits to read
// back, curves left out.
std::string report_json(const std::vector<PageReport>& pages);

}  // namespace stavefix
