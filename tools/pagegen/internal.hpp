// Pieces shared by the page generator's source files: the random number
// generator, the ink shapes of the unbent page and the drawing steps.
#pragma once

#include <cstdint>
#include <vector>

#include "pagegen/pagegen.hpp"

namespace stavefix::pagegen {

// splitmix64: small, fast and the same on every platform and library version.
struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed) {}
  // Next 64 random bits.
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform in [a, b).
  double uniform(double a, double b) { return a + (b - a) * uniform(); }
  // Uniform integer in [a, b].
  int range(int a, int b) { return a + static_cast<int>(next() % static_cast<std::uint64_t>(b - a + 1)); }
  // True with probability p.
  bool chance(double p) { return uniform() < p; }
  // Standard normal deviate (Box-Muller, one value per call).
  double gauss();
};

// One ink shape on the unbent page; each column meets it in at most two
// vertical intervals, which is all the renderer needs.
struct Shape {
  enum Kind { Quad, Ellipse } kind = Quad;
  double x0 = 0, x1 = 0;  // columns covered (continuous coordinates, pixel centres at integers)
  // Quad: rows ya + slope * (x - x0) .. yb + slope * (x - x0).
  double ya = 0, yb = 0, slope = 0;
  // Ellipse: centre and quadratic form m of the outer boundary, h of an optional hole.
  double cx = 0, cy = 0, m11 = 0, m12 = 0, m22 = 0;
  bool hole = false;
  double h11 = 0, h12 = 0, h22 = 0;
};

// Axis-aligned or sloped band from column x0 to x1, rows ya..yb at x0.
Shape quad(double x0, double x1, double ya, double yb, double slope = 0.0);
// Filled ellipse with semi-axes a (along angle rad) and b; a ring when
// inner_a and inner_b are positive.
Shape ellipse(double cx, double cy, double a, double b, double angle, double inner_a = 0, double inner_b = 0);

// Rows where the vertical line at column x meets the shape: up to two
// intervals appended to out as (top, bottom) pairs.
void shape_chords(const Shape& s, double x, std::vector<double>& out);

// Lays out the unbent page: stave truth (lines at the middle column,
// extent, spacing) and every ink shape.
void lay_out(const PageParams& p, std::vector<StaveTruth>& staves, std::vector<Shape>& shapes);

// Renders the shapes through the bend, and the lean when the page leans,
// into ink coverage 0..1 per pixel.
void render_bent(const PageParams& p, const std::vector<Shape>& shapes, std::vector<float>& cover);

// True when the page leans (a turn or perspective).
bool leaning(const PageParams& p);

// Moves bent coverage held per sub-column (width * SUBCOLUMNS values a row)
// along each row by the lean (lean_dx) into pixels (width values a row).
void lean_rows(const PageParams& p, std::vector<float>& cover);

// Gaussian blur of a width x height plane in place (sigma in pixels).
void blur_plane(std::vector<float>& plane, int width, int height, double sigma);

// Adds weight times the overlap of rows a..b with every pixel row of a column
// (row r spans r - 0.5 .. r + 0.5).
void add_span(float* col, int height, double a, double b, double weight);

// Adds the facing page's cut-off staff lines in its strip to the coverage.
void render_facing(const PageParams& p, std::vector<float>& cover);

// Camera shake: the coverage laid over itself p.shake px lower and a third
// of that to the right, each copy 0.65 dark.
void shake_cover(const PageParams& p, std::vector<float>& cover);

// The light left in row y under the shadow band (1 outside it).
double band_light(const PageParams& p, int y);

// True when any photo effect is on (the plain scan's tone is then bypassed).
bool photo_effects(const PageParams& p);

// Smooth noise in -1..1: random values on a lattice of cell_x x cell_y px,
// blended with smoothstep weights.
struct ValueNoise {
  ValueNoise(Rng& r, int width, int height, double cell_x, double cell_y);
  // Noise at (x, y); constant beyond the frame.
  double at(double x, double y) const;
  int nx, ny;
  double cx, cy;
  std::vector<float> v;
};

// Tone of a photographed page: paper or table under uneven light and the
// gutter's shadow, all multiplicative so ink darkens with the paper.
class PhotoTone {
 public:
  explicit PhotoTone(const PageParams& p);
  // Grey at pixel (x, y) for ink coverage 0..1, before sensor noise and rounding.
  double grey(int x, int y, double cover) const;

 private:
  double paper_, facing_paper_, facing_edge_, ink_;
  Rect page_, strip_;
  double background_, texture_;
  Rng table_;  // feeds the lattices below, so it stands before them
  ValueNoise grain_, warp_, blotch_;
  double dx_ = 1, dy_ = 0, s0_ = 0, fall_ = 0;  // light direction, its start and fall per px
  std::vector<double> shade_;                  // gutter shadow per column
};

// Samples across a pixel column when ink is rendered.
constexpr int SUBCOLUMNS = 4;

// Turns coverage into grey with paper, ink and noise.
void scan_to_grey(const PageParams& p, const std::vector<float>& cover, std::vector<std::uint8_t>& grey);

}  // namespace stavefix::pagegen
