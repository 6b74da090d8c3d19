// The walk over one band of source rows: landing rows in a ring, each row in
// the level or the general form, its shares straight into the output plane or
// logged for the cells that an earlier band may reach.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "core/plane.hpp"
#include "warp/coverage.hpp"
#include "warp/landing.hpp"
#include "warp/report.hpp"
#include "warp/sink.hpp"
#include "warp/warp.hpp"

namespace stavefix {

// What the walk needs to know of a page row's landing points beforehand.
struct RowFacts {
  float lo, hi;  // lowest and highest landing row that is a number
  bool level;    // zx 0 across the row, every landing row 0 or 1 <= |y| < 2^20
  bool inside;   // level, and every landing row in [-0.5, H - 0.5)
};

/// The facts of page row r of a page of H rows; lo and hi only with bounds
/// (else infinite).
RowFacts row_facts(PlaneRows zx, PlaneRows zy, int r, int W, int H, bool bounds);

/// Bounds on the output rows that source row i can deposit into, from the
/// facts: no target lies above first_target_row nor below last_target_row.
int first_target_row(const RowFacts* facts, int i, int H);
int last_target_row(const RowFacts* facts, int i, int H);

// One band of source rows and what its walk leaves behind.
struct Band {
  int i0 = 0, i1 = 0;  // source rows i0 .. i1 - 1
  int limit = -1;      // output rows up to here may be reached by an earlier band
  std::vector<Landing> landing;  // five rows of W + 2 points
  std::vector<double> level_y;   // the landing rows of the ring's three, for the column kernels
  std::vector<LoggedOp> log;     // operations on rows up to limit, in order
  ReportRecord reports;
  int status = -1;  // exit status when the band ended the run
  std::string message;  // and the fatal report it ended with
  std::exception_ptr error;
};

/// Walks the rows of band b (number k) over the page into zo; the level form
/// is used on level rows unless opt.force_general, with the column kernels of
/// opt.vectors. Stops early once an earlier band than k has ended the run
/// (first_fatal). A fatal report ends the page from here (RunEnd), as in a
/// single walk.
void walk_band(const WarpPage& pg, PlaneRows zo, const RowFacts* facts, const WarpOptions& opt,
               Band& b, int k, const std::atomic<int>& first_fatal);

}  // namespace stavefix
