// The last step for a sub-cell: the area checks with their reports, the page
// range check and the deposit of the shares into the output plane.
#pragma once

#include <cmath>

#include "core/plane.hpp"
#include "warp/coverage.hpp"
#include "warp/sink.hpp"

namespace stavefix {

/// "Inf factor" report for sub-cell c of source pixel (row i, column j).
[[gnu::cold]] void inf_report(const SubCell& c, int i, int j);

/// "Something Wrong..." report with the slot sum S.
[[gnu::cold]] void sum_report(const SubCell& c, int i, int j, double S);

/// Checks the slots of sub-cell c of source pixel (row i, column j) and adds
/// its shares of the quarter value zv / 4 through the sink. Inline: it runs
/// four times per page pixel.
template <CellSink Sink>
inline void deposit(const SubCell& c, int i, int j, float zv, Sink& out, int W, int H) {
  const double* s = c.s;
  if (std::isinf(s[BR]) || std::isinf(s[BL]) || std::isinf(s[TL]) || std::isinf(s[TR])) {
    inf_report(c, i, j);
  }
  const double S = ((s[BR] + s[BL]) + s[TL]) + s[TR];
  if (std::fabs(S - c.A) > 1e-6 || s[BR] < 0 || s[BL] < 0 || s[TL] < 0 || s[TR] < 0) {
    sum_report(c, i, j, S);
  }

  // A sub-cell without area has no share to give; dividing by its area would
  // put NaN into the cells and wipe what they had collected.
  if (c.A == 0) return;

  // A piece of area inside the page needs every target with area on the page;
  // a slot of exactly zero area may point beyond the edge and is then left out.
  bool use[4];
  for (int k = 0; k < 4; ++k) {
    const bool inside = c.trow[k] >= 0 && c.trow[k] < H && c.tcol[k] >= 0 && c.tcol[k] < W;
    if (!inside && s[k] != 0) return;
    use[k] = inside;
  }
  for (int k = 0; k < 4; ++k)
    if (use[k]) out.op(c.trow[k], c.tcol[k], CellOp::start, 0);
  const float q = zv / 4;
  // A zero share leaves a non-zero cell exactly as it is; skipping it keeps the
  // chain of dependent adds into one cell short.
  const bool finite_q = std::isfinite(q);
  for (int k = 0; k < 4; ++k) {
    if (!use[k]) continue;
    if (s[k] == 0 && finite_q)
      out.add_if_zero(c.trow[k], c.tcol[k], q, s[k], c.A);
    else
      out.op(c.trow[k], c.tcol[k], CellOp::add, static_cast<double>(q) * s[k] / c.A);
  }
}

/// The deposit straight into the output plane zo.
inline void deposit(const SubCell& c, int i, int j, float zv, PlaneRows zo, int W, int H) {
  DirectSink out{zo};
  deposit(c, i, j, zv, out, W, H);
}

}  // namespace stavefix
