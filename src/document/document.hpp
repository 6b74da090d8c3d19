// Pages to read, print and recognise: the straightened plane made even white
// paper (clean), black and white (bw), and cut to the sheet or the music
// (crop). Every stage works on the warped plane pg.zo (darkness 0 paper ..
// 255 ink, NaN where the warp left no value) after the warp.
#pragma once

#include <vector>

#include "core/page.hpp"

namespace stavefix {

enum class Crop { none, sheet, music };

struct DocumentOptions {
  bool clean = false;      // --clean
  bool bw = false;         // --bw
  Crop crop = Crop::none;  // --crop [music]
  bool any() const { return clean || bw || crop != Crop::none; }
};

// Columns x0 .. x1 - 1 and rows y0 .. y1 - 1.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

// Paper levels measured on a grid of square tiles, and a pixel's level
// interpolated between tile centres.
struct PaperMap {
  int W = 0, H = 0;      // plane size
  int T = 0;             // tile side
  int nx = 0, ny = 0;    // tiles across and down
  std::vector<double> raw;    // measured level per tile (NaN: a tile without paper samples)
  std::vector<double> level;  // smooth level per tile, ink and dark borders mended
  std::vector<bool> paper;    // tile reads as paper (not table, border or ink)
  std::vector<double> noise;  // standard deviation of the paper's grain per tile (NaN: a tile of ink or no paper)
  double page_paper = 0.0;    // median level of the paper tiles
  double at(int x, int y) const;  // bilinear between tile centres
  double row_at(int ty, int x) const;  // tile row ty's level at column x
};

// Measures the paper level of W x H plane z on pg.threads threads.
PaperMap paper_level(PlaneRows z, int W, int H, int threads);

// clean_paper stretches the darkest paper as if CLEAN_MIN_CONTRAST from
// black, and darkness up to CLEAN_WHITE_POINT after the division is paper.
// A pixel's clean brightness is then its brightness times at most
// CLEAN_MAX_GAIN where the paper is light enough to divide by (a steeper
// rise nowhere).
inline constexpr double CLEAN_MIN_CONTRAST = 64.0;
inline constexpr double CLEAN_WHITE_POINT = 12.0;
inline constexpr double CLEAN_MAX_GAIN =
    255.0 / CLEAN_MIN_CONTRAST * (255.0 / (255.0 - CLEAN_WHITE_POINT));

// Divides the paper level out of z in place: paper becomes 0 and even, ink
// keeps its darkness relative to the paper under it.
void clean_paper(PlaneRows z, int W, int H, const PaperMap& map, int threads);

// Thresholds a plane cleaned with `map` in place to 0 (white) and 255 (black).
void black_white(PlaneRows z, int W, int H, const PaperMap& map, int threads);

// The box of the staves st on the warped plane of pic (their lines moved
// through its field, no margin), cut to the plane; empty (x0 == x1) without
// staves or when the field moved them off the plane.
// typical_ends: from the median left end to the median right end instead of
// the outermost.
Box stave_box(const Picture& pic, const StaveList& st, bool typical_ends = false);

// The sheet around the staves in output coordinates (measured on the
// uncleaned plane's paper map); the whole plane when no edge is found.
Box find_sheet(const Picture& pic, const StaveList& st, const PaperMap& map);

// Walks pixel lines (columns when `column`) from `from` toward `to`
// (exclusive) over [a, b) of the other axis for a straight thin line or step
// that most bands of [a, b) share: the edge of a sheet whose neighbour is as
// light. Returns the first line beyond the sheet, or `to` when none is found.
int sheet_edge(PlaneRows z, bool column, int from, int to, int a, int b);

// The staves and their text: the staves' box widened by a few staff spaces
// and by the dark content next to it, within `within`.
Box music_box(const Picture& pic, const StaveList& st, PlaneRows z, const PaperMap& map,
              const Box& within);

// Rows of the box moved to the top-left of the plane (stride unchanged).
void crop_plane(PlaneRows z, const Box& b);

// The stages `o` asks for on pg.zo after the warp; *W and *H (and pg.W,
// pg.H) become the cropped size, and *kept (when given) the box of the
// plane that was kept (all of it without a crop).
void finish_document(Page& pg, const DocumentOptions& o, int* W, int* H, Box* kept = nullptr);

}  // namespace stavefix
