// The page record: the picture and its planes, the stave list and the run's
// options, sized by the page. One record lives for a whole run and is reused
// page after page; its storage only grows, so a series allocates nothing once
// its largest page has been seen. Stages take the parts they work on as
// arguments; nothing here is global, and nothing but storage outlives a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "core/codec_scratch.hpp"
#include "core/plane.hpp"

namespace stavefix {

constexpr int LINEPIX = 12000;  // largest page width and height (600 dpi A3 is 7016 x 9921)
constexpr int MAXSTV = 250;     // most staves on one page

// Row access to the pixel buffer: p[y] is row y, `channels` bytes a pixel:
// 3 (blue, green, red) for a colour picture, 1 (its grey) for a grey one.
struct PixelRows {
  unsigned char* base = nullptr;
  std::ptrdiff_t stride = 0;  // bytes between the starts of two rows
  int channels = 3;

  unsigned char* operator[](std::ptrdiff_t y) const { return base + y * stride; }
};

// Row access to the stave curves: c[s][x] is stave row s at column x.
struct CurveRows {
  double* base = nullptr;
  std::ptrdiff_t stride = 0;

  double* operator[](std::ptrdiff_t s) const { return base + s * stride; }
};

// Storage that only grows; its contents are undefined after a grow. Large
// stores are mapped in huge pages where the system offers them: a page's
// planes are touched once each, and a fault per 4 KiB cost more than the
// stages that fill them.
template <class T>
class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  Store(Store&& o) noexcept : data_(o.data_), size_(o.size_), bytes_(o.bytes_) {
    o.data_ = nullptr;
    o.size_ = o.bytes_ = 0;
  }
  Store& operator=(Store&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(bytes_, o.bytes_);
    return *this;
  }
  ~Store();
  // At least n elements; false (and nothing changed) when memory runs out.
  bool reserve(std::size_t n);
  T* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t bytes_ = 0;  // length of the mapping
};

// Faults in a range of fresh memory on a thread of its own, its contents
// unchanged (the range is written by others meanwhile): on a machine where
// the kernel is slow to provide memory, a page's planes are then mostly
// ready by the time the stages touch them. Waits for its thread when it is
// destroyed or started again.
class Prefault {
 public:
  Prefault() = default;
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;
  Prefault(Prefault&&) noexcept = default;
  Prefault& operator=(Prefault&& o) noexcept;
  ~Prefault() { wait(); }
  // Starts on [p, p + bytes); nothing happens when no thread can be had.
  void start(void* p, std::size_t bytes);
  // Returns once the range is done.
  void wait();

 private:
  std::thread thread_;
};

// The picture and its planes, sized by the page.
struct Picture {
  int W = 0, H = 0;  // size of the page being straightened

  // Grey planes, W x H, rows W apart: darkness 0 (paper) to 255 (ink), NaN
  // where a sample has no value.
  PlaneRows z;   // grey input
  PlaneRows zo;  // warped output
  PlaneRows zx;  // horizontal displacement, destination minus source (see zero_shear)
  PlaneRows zy;  // vertical displacement, destination minus source

  // Pixel buffer as read, row 0 at the top; the trim keeps its stride. A
  // grey input stays one byte a pixel (image.channels 1) from its file to
  // the planes.
  PixelRows image;
  // Degrees the page was turned by before detection (0: as read): the
  // direction its lines were found in, quarter and half turns included.
  double turned = 0.0;

  // Storage behind the views above.
  Store<float> plane_store;
  Store<unsigned char> pixel_store;
  // A page's bytes as its writer takes them (8-bit grey, or colour copied
  // for an encode on another thread): a series' encodes reuse one buffer.
  Store<unsigned char> out_store;
  std::vector<std::uint32_t> turn_sums;  // the page's running sums while it is turned
  // --colour: the grey output bytes, kept while the channels are warped.
  Store<unsigned char> grey_store;
  std::vector<float> zero_row;  // W zeros: zx of a page without a shear
  // The readers' and writers' memory, reused page after page.
  CodecScratch codec;
  // Faults in the planes while the page is read (see size_pixels); declared
  // after the stores, so it is done before they are unmapped.
  Prefault prefault;
};

// The stave list: what detection leaves for the field, the report and the
// document stages. Rows 0..stave_count-1 are staves, row stave_count the candidate; each
// row is one value per page column.
struct StaveList {
  CurveRows measured_centre;  // measured centre of each stave, per column
  CurveRows smooth_centre;  // smoothed centre, defined on xl..xr
  int stave_count = 0;  // number of staves
  int stave_rows = 0;     // rows the stave arrays hold now
  std::vector<int> ord;   // stave rows ordered top to bottom at the middle column
  std::vector<int> xl;    // left end of each accepted stave
  std::vector<int> xr;    // right end of each accepted stave
  std::vector<int> nfull;  // columns in which all five lines were accepted
  std::vector<double> spacing;  // line spacing of each accepted stave, as its seed measured it
  int xlmin = 0, xlmax = 0, xrmin = 0, xrmax = 0;  // extremes of the ends over the page

  // The page's staff scale, measured from vertical runs before detection:
  // the commonest height of a dark run (line thickness) and the commonest
  // distance from one dark run to the next (line spacing), in rows; 0 when
  // the page shows no such runs. staves_seen is how many five-line staves
  // the runs suggest (places down the page where a quarter of the columns
  // across its middle show five evenly spaced lines).
  double line_thickness = 0.0;
  double line_spacing = 0.0;
  int staves_seen = 0;
  // Staves the last check of detection fitted again to their own lines, and
  // staves it left as read because straightening would have bent them.
  int staves_refit = 0;
  int staves_kept = 0;

  std::vector<double> curve_store;  // storage behind measured_centre and smooth_centre
};

// What the run asks of every stage.
struct RunOptions {
  // Threads every stage may use: 0 for every core, 1 for the calling thread
  // only. The results are the same bits for any count.
  int threads = 0;
};

// The page record: the three parts side by side, so that one record serves
// a whole run while each stage takes only the parts it works on. Detection's
// own scratch is not here: staves/ owns it (staves/detection.hpp).
struct Page : Picture, StaveList, RunOptions {};

// Sizes the pixel buffer for a width x height picture of `channels` bytes a
// pixel (rows channels * width bytes apart). False when memory runs out; the
// sizes must be checked first. For a page the size of a scan (and threads other
// than 1) it also reserves the planes for that size and starts faulting in the
// three a page without tilts uses (z, zo, zy) while the caller reads the
// picture into the buffer.
bool size_pixels(Page& pg, int width, int height, int channels = 3);

// Sizes the planes (rows W apart) and the stave rows for a W x H page and
// sets W and H. False when memory runs out.
bool size_planes(Page& pg, int W, int H);

// Points zx at one row of W zeros shared by every row (stride 0): a page
// without tilts has no horizontal displacement, and the warp then reads one
// row that stays in cache instead of a plane. zx must not be written then.
void zero_shear(Picture& pic);

// Points zx at its own plane (rows W apart), for a shear to be written into.
void plane_shear(Picture& pic);

// Makes room for at least `rows` stave rows of W columns, keeping the rows
// written so far; new rows hold NaN.
void grow_staves(StaveList& st, int W, int rows);

// The middle of the staves' spacings (the upper one of an even count); 0
// without staves.
double median_spacing(const StaveList& st);

}  // namespace stavefix
