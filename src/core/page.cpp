// Sizing of the page record: the planes, the pixel buffer and the stave rows
// grow to the largest page seen and are reused after it; the staves' median
// spacing.
#include "core/page.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "core/median.hpp"

namespace stavefix {

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux's value; older headers lack it
#endif

}  // namespace

/// A store of a huge page (2 MiB) or more is whole huge pages on a huge-page
/// boundary, asked to use them: the kernel then faults and clears a page's
/// planes in a few hundred steps instead of tens of thousands. Where huge
/// pages are off, the advice is ignored and the store works as plain memory.
template <class T>
bool Store<T>::reserve(std::size_t n) {
  if (n <= size_) return true;
  if (n > (SIZE_MAX - 2 * HUGE_PAGE) / sizeof(T)) return false;
  const bool huge = n * sizeof(T) >= HUGE_PAGE;
  const std::size_t unit = huge ? HUGE_PAGE : 4096;
  const std::size_t bytes = (n * sizeof(T) + unit - 1) / unit * unit;
  const std::size_t extra = huge ? HUGE_PAGE : 0;  // cut off again to reach a boundary
  void* m = mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return false;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t start = (at + unit - 1) / unit * unit;
  if (start > at) munmap(m, start - at);
  if (at + extra > start) munmap(reinterpret_cast<void*>(start + bytes), at + extra - start);
  void* p = reinterpret_cast<void*>(start);
  if (huge) madvise(p, bytes, MADV_HUGEPAGE);
  if (data_ != nullptr) munmap(data_, bytes_);
  data_ = static_cast<T*>(p);
  size_ = n;
  bytes_ = bytes;
  return true;
}

template <class T>
Store<T>::~Store() {
  if (data_ != nullptr) munmap(data_, bytes_);
}

template class Store<float>;
template class Store<unsigned char>;

Prefault& Prefault::operator=(Prefault&& o) noexcept {
  wait();
  thread_ = std::move(o.thread_);
  return *this;
}

/// MADV_POPULATE_WRITE faults the pages in as a write would, without writing
/// (Linux 5.14 and later; elsewhere the call fails and changes nothing).
void Prefault::start(void* p, std::size_t bytes) {
  wait();
  try {
    thread_ = std::thread([p, bytes] { madvise(p, bytes, MADV_POPULATE_WRITE); });
  } catch (const std::system_error&) {
  }
}

void Prefault::wait() {
  if (thread_.joinable()) thread_.join();
}

/// Rows of channels * width bytes. The planes the page will take are at most the
/// picture's size (the trim only cuts), and z, zo and zy come first in their
/// store, so their pages lie in the first three planes of that size. A page
/// under 8 MiB a plane is not worth a thread.
bool size_pixels(Page& pg, int width, int height, int channels) {
  const std::size_t row = static_cast<std::size_t>(channels) * static_cast<std::size_t>(width);
  if (!pg.pixel_store.reserve(row * static_cast<std::size_t>(height))) return false;
  pg.image = {pg.pixel_store.data(), static_cast<std::ptrdiff_t>(row), channels};
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pg.threads != 1 && n * sizeof(float) >= (std::size_t{8} << 20)) {
    pg.prefault.wait();  // before the store may move
    if (pg.plane_store.reserve(4 * n))
      pg.prefault.start(pg.plane_store.data(), 3 * n * sizeof(float));
  }
  return true;
}

/// Four planes in one allocation, one after the other, z, zo, zy, then zx,
/// which a page without tilts never touches; the stave rows start with room
/// for 32 staves and grow as staves are accepted.
bool size_planes(Page& pg, int W, int H) {
  const std::size_t n = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  if (pg.plane_store.size() < 4 * n) pg.prefault.wait();  // the store moves
  if (!pg.plane_store.reserve(4 * n)) return false;
  float* p = pg.plane_store.data();
  pg.z = {p, W};
  pg.zo = {p + n, W};
  pg.zy = {p + 2 * n, W};
  pg.W = W;
  pg.H = H;
  plane_shear(pg);
  pg.stave_count = 0;
  try {
    pg.zero_row.assign(static_cast<std::size_t>(W), 0.0f);
    grow_staves(pg, W, 32);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void zero_shear(Picture& pic) { pic.zx = {pic.zero_row.data(), 0}; }

/// The last plane of the store, after z, zo and zy.
void plane_shear(Picture& pic) {
  const std::size_t n = static_cast<std::size_t>(pic.W) * static_cast<std::size_t>(pic.H);
  pic.zx = {pic.plane_store.data() + 3 * n, pic.W};
}

/// Stave row s lies at s * W. Rows already written are kept while the page
/// width stays; a page of another width starts from fresh rows of NaN.
void grow_staves(StaveList& st, int width, int rows) {
  const std::size_t W = static_cast<std::size_t>(width);
  const bool same_width = st.measured_centre.stride == static_cast<std::ptrdiff_t>(W);
  if (same_width && rows <= st.stave_rows) return;
  if (same_width && rows < 2 * st.stave_rows) rows = 2 * st.stave_rows;  // few grows a page
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> c(2 * W * static_cast<std::size_t>(rows), nan);
  for (int s = 0; same_width && s < st.stave_rows; ++s) {
    for (std::size_t x = 0; x < W; ++x) {
      c[s * W + x] = st.measured_centre[s][x];
      c[(rows + s) * W + x] = st.smooth_centre[s][x];
    }
  }
  st.curve_store.swap(c);
  st.measured_centre = {st.curve_store.data(), static_cast<std::ptrdiff_t>(W)};
  st.smooth_centre = {st.curve_store.data() + W * rows, static_cast<std::ptrdiff_t>(W)};
  st.ord.resize(rows);
  st.xl.resize(rows);
  st.xr.resize(rows);
  st.nfull.resize(rows);
  st.spacing.resize(rows);
  st.stave_rows = rows;
}

/// median_spacing: the upper median of a copy of the first stave_count spacings.
double median_spacing(const StaveList& st) {
  if (st.stave_count <= 0) return 0.0;
  std::vector<double> v(st.spacing.begin(), st.spacing.begin() + st.stave_count);
  return upper_median(v.begin(), v.end());
}

}  // namespace stavefix
