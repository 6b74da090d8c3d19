// Where the shares of a sub-cell land: straight into the output plane, or, for
// cells that an earlier band of rows may also reach, into the band's log of
// cell operations, replayed once that band is done. Every change a deposit
// makes to a cell is one of four operations, so a replayed log gives each cell
// exactly the sequence of float results it gets when one thread walks the page.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/plane.hpp"

namespace stavefix {

// The four operations on one output cell; d is the share q * s / A in double.
enum class CellOp : std::uint32_t {
  start,          // an empty (NaN) cell becomes 0
  add,            // the share is added in double and stored in single precision
  add_if_zero,    // a zero-area slot: added only to a cell holding 0
  start_and_add,  // start, then add
};

/// Applies one operation to a cell.
inline void apply_cell_op(float& cell, CellOp op, double d) {
  if ((op == CellOp::start || op == CellOp::start_and_add) && std::isnan(cell)) cell = 0;
  if (op == CellOp::start) return;
  if (op == CellOp::add_if_zero && cell != 0) return;
  cell = static_cast<float>(static_cast<double>(cell) + d);
}

// One logged operation: cell row, column and operation, and the share.
struct LoggedOp {
  std::int32_t row;
  std::uint32_t col_op;  // column << 2 | operation
  double d;
};

/// Replays a log into the output plane in the order it was written.
inline void replay_ops(const std::vector<LoggedOp>& log, PlaneRows zo) {
  for (const LoggedOp& e : log)
    apply_cell_op(zo[e.row][e.col_op >> 2], static_cast<CellOp>(e.col_op & 3), e.d);
}

// A place for cell operations: DirectSink or LogSink.
template <class S>
concept CellSink = requires(S& s, float q, double d) {
  s.op(0, 0, CellOp::add, d);
  s.add_if_zero(0, 0, q, d, d);
  s.start_and_add_zero(0, 0, d);
};

// Writes straight into the output plane.
struct DirectSink {
  PlaneRows zo;

  /// Applies operation o with share d to cell (r, c).
  void op(int r, int c, CellOp o, double d) { apply_cell_op(zo[r][c], o, d); }
  /// The zero-area slot of a deposit: the share is formed only when it is added.
  void add_if_zero(int r, int c, float q, double s, double A) {
    float& cell = zo[r][c];
    if (cell != 0) return;
    cell = static_cast<float>(static_cast<double>(cell) + static_cast<double>(q) * s / A);
  }
  /// op(r, c, CellOp::start_and_add, z) for a share z that is a signed zero: an
  /// empty cell becomes +0 (+0 + z), any other gets z added, exactly, in single
  /// precision.
  void start_and_add_zero(int r, int c, double z) {
    float& cell = zo[r][c];
    const float v = cell;
    cell = v == v ? v + static_cast<float>(z) : 0.0f;
  }
};

// Logs every operation on rows up to `limit` (which an earlier band may
// reach) and writes the others straight into the plane, which no other band
// touches there until the logs are replayed.
struct LogSink {
  PlaneRows zo;
  int limit;
  std::vector<LoggedOp>* log;

  /// Logs operation o with share d on cell (r, c), or applies it below the limit.
  void op(int r, int c, CellOp o, double d) {
    if (r <= limit)
      log->push_back({r, static_cast<std::uint32_t>(c) << 2 | static_cast<std::uint32_t>(o), d});
    else
      apply_cell_op(zo[r][c], o, d);
  }
  /// The zero-area slot of a deposit: its share is formed now, its test on the
  /// cell made when the operation is applied.
  void add_if_zero(int r, int c, float q, double s, double A) {
    op(r, c, CellOp::add_if_zero, static_cast<double>(q) * s / A);
  }
  /// The start and add of a share that is a signed zero, as op.
  void start_and_add_zero(int r, int c, double z) { op(r, c, CellOp::start_and_add, z); }
};

}  // namespace stavefix
