// deflate_filtered: PNG's filters row by row and zlib in fixed bands of rows
// on threads, joined into one zlib stream.
#include "codec/filtered_deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/parallel.hpp"

namespace stavefix {

namespace {

/// The cost libpng gives a filtered byte: its distance from 0 as signed.
inline unsigned cost(unsigned char v) {
  const int s = static_cast<signed char>(v);
  return static_cast<unsigned>(s < 0 ? -s : s);
}

/// The five candidate rows (None, Sub, Up, Average, Paeth), each with its
/// filter byte first, and the row and the row above as red, green, blue
/// when the source is blue, green, red; sized once per thread.
struct Filters {
  explicit Filters(std::size_t row_bytes)
      : n(row_bytes), rows(5, std::vector<unsigned char>(row_bytes + 1)), zero(row_bytes, 0) {
    for (int f = 0; f < 5; ++f) rows[f][0] = static_cast<unsigned char>(f);
  }
  std::size_t n;
  std::vector<std::vector<unsigned char>> rows;
  std::vector<unsigned char> zero;  // the row above the first
  std::vector<unsigned char> cur_rgb, prev_rgb;
};

/// Fills every candidate of row cur (prev the row above, bpp bytes a pixel)
/// and returns the index of the cheapest, the first on a tie. The first
/// pixel, which has no left neighbour, is done apart so that the loop has no
/// branch and the compiler can work several bytes at once.
int choose_row(const unsigned char* __restrict cur, const unsigned char* __restrict prev, std::size_t bpp,
               Filters* f) {
  unsigned char* __restrict none = f->rows[0].data() + 1;
  unsigned char* __restrict sub = f->rows[1].data() + 1;
  unsigned char* __restrict up = f->rows[2].data() + 1;
  unsigned char* __restrict avg = f->rows[3].data() + 1;
  unsigned char* __restrict paeth = f->rows[4].data() + 1;
  const std::size_t lead = std::min(bpp, f->n);
  unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  for (std::size_t x = 0; x < lead; ++x) {
    none[x] = sub[x] = cur[x];
    up[x] = paeth[x] = static_cast<unsigned char>(cur[x] - prev[x]);
    avg[x] = static_cast<unsigned char>(cur[x] - (prev[x] >> 1));
    s0 += cost(none[x]);
    s1 += cost(sub[x]);
    s2 += cost(up[x]);
    s3 += cost(avg[x]);
    s4 += cost(paeth[x]);
  }
  for (std::size_t x = lead; x < f->n; ++x) {
    const int a = cur[x - bpp], b = prev[x], c = prev[x - bpp], v = cur[x];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    none[x] = static_cast<unsigned char>(v);
    sub[x] = static_cast<unsigned char>(v - a);
    up[x] = static_cast<unsigned char>(v - b);
    avg[x] = static_cast<unsigned char>(v - ((a + b) >> 1));
    paeth[x] = static_cast<unsigned char>(v - pred);
    s0 += cost(none[x]);
    s1 += cost(sub[x]);
    s2 += cost(up[x]);
    s3 += cost(avg[x]);
    s4 += cost(paeth[x]);
  }
  const unsigned sum[5] = {s0, s1, s2, s3, s4};
  int best = 0;
  for (int k = 1; k < 5; ++k)
    if (sum[k] < sum[best]) best = k;
  return best;
}

/// Row y of the source as the filters take it: itself, or its blue, green,
/// red turned into red, green, blue in `into`.
const unsigned char* source_row(const FilterRows& r, int y, std::vector<unsigned char>* into) {
  const unsigned char* row = r.base + static_cast<std::size_t>(y) * r.stride;
  if (!r.bgr) return row;
  unsigned char* d = into->data();
  for (std::size_t x = 0; x + 2 < r.row_bytes; x += 3) {
    d[x] = row[x + 2];
    d[x + 1] = row[x + 1];
    d[x + 2] = row[x];
  }
  return d;
}

/// One thread's compressor: a raw deflate stream reset for every band.
struct BandCoder {
  z_stream s{};
  bool open = false;
  ~BandCoder() {
    if (open) deflateEnd(&s);
  }
};

/// Band [y0, y1) as raw deflate data at out, room bytes at most
/// (sync-flushed so the next band starts on a byte, or finished for the last
/// band); its length and Adler-32.
bool code_band(const FilterRows& r, int y0, int y1, bool last, BandCoder* c, Filters* f, unsigned char* out,
               std::size_t room, std::size_t* length, uLong* adler) {
  if (deflateReset(&c->s) != Z_OK) return false;
  c->s.next_out = out;
  c->s.avail_out = static_cast<uInt>(room);
  const std::size_t bpp = static_cast<std::size_t>(r.pixel_bytes);
  const unsigned char* prev = y0 > 0 ? source_row(r, y0 - 1, &f->prev_rgb) : f->zero.data();
  uLong a = adler32(0L, Z_NULL, 0);
  for (int y = y0; y < y1; ++y) {
    const unsigned char* cur = source_row(r, y, &f->cur_rgb);
    std::vector<unsigned char>& row = f->rows[static_cast<std::size_t>(choose_row(cur, prev, bpp, f))];
    a = adler32(a, row.data(), static_cast<uInt>(row.size()));
    c->s.next_in = row.data();
    c->s.avail_in = static_cast<uInt>(row.size());
    const int flush = y + 1 < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    const int st = deflate(&c->s, flush);
    if (flush == Z_FINISH ? st != Z_STREAM_END : st != Z_OK || c->s.avail_in != 0 || c->s.avail_out == 0)
      return false;
    if (r.bgr) {
      f->prev_rgb.swap(f->cur_rgb);
      prev = f->prev_rgb.data();
    } else {
      prev = cur;
    }
  }
  *length = room - c->s.avail_out;
  *adler = a;
  return true;
}

/// Room for band [y0, y1) of rows row_bytes long: zlib's bound for the
/// data and the sync flush's empty block.
std::size_t band_room(BandCoder* c, std::size_t row_bytes, int y0, int y1) {
  return deflateBound(&c->s, static_cast<uLong>((row_bytes + 1) * static_cast<std::size_t>(y1 - y0))) + 16;
}

/// The two bytes zlib puts before its data for the setting (32 KiB window,
/// the level's class), a multiple of 31 as the format wants.
void zlib_header(DeflateSettings z, unsigned char* h) {
  const int level = z.level < 0 ? 6 : z.level;
  const unsigned flevel = z.strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  unsigned head = (Z_DEFLATED + (7u << 4)) << 8 | flevel << 6;
  head += 31 - head % 31;
  h[0] = static_cast<unsigned char>(head >> 8);
  h[1] = static_cast<unsigned char>(head & 0xff);
}

}  // namespace

int band_rows(std::size_t row_bytes) {
  const std::size_t rows = (std::size_t{1} << 18) / (row_bytes + 1);
  return rows < 1 ? 1 : static_cast<int>(rows);
}

std::size_t DeflatedRows::size() const {
  std::size_t n = sizeof head_ + sizeof tail_;
  for (std::size_t u : used_) n += u;
  return n;
}

std::vector<DeflatedRows::Piece> DeflatedRows::pieces() const {
  std::vector<Piece> p{{head_, sizeof head_}};
  for (std::size_t i = 0; i < used_.size(); ++i) p.push_back({runs_[i].data(), used_[i]});
  p.push_back({tail_, sizeof tail_});
  return p;
}

/// Bands in order, cut into contiguous blocks for the threads; each block's
/// thread keeps one compressor and one set of filter rows for its bands and
/// writes them one after another into its run, sized to zlib's bound (a run
/// the stream held before is reused when large enough) and left uncleared
/// (only what deflate writes is touched). The bands'
/// Adler-32s combine into the stream's.
bool deflate_filtered(const FilterRows& r, DeflateSettings z, int threads, DeflatedRows* out) {
  if (r.rows < 1 || r.row_bytes < 1 || r.pixel_bytes < 1) return false;
  const int per_band = band_rows(r.row_bytes);
  const int bands = (r.rows + per_band - 1) / per_band;
  const int blocks = block_count(threads, 0, bands);
  std::vector<uLong> adlers;
  std::vector<char> ok;
  try {
    adlers.resize(static_cast<std::size_t>(bands));
    ok.resize(static_cast<std::size_t>(blocks));
    if (out->runs_.size() < static_cast<std::size_t>(blocks)) out->runs_.resize(static_cast<std::size_t>(blocks));
    out->used_.assign(static_cast<std::size_t>(blocks), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  parallel_blocks(threads, 0, bands, [&](int i, int b0, int b1) {
    try {
      BandCoder c;
      if (deflateInit2(&c.s, z.level, Z_DEFLATED, -15, 9, z.strategy) != Z_OK) return;
      c.open = true;
      Filters f(r.row_bytes);
      if (r.bgr) {
        f.cur_rgb.resize(r.row_bytes);
        f.prev_rgb.resize(r.row_bytes);
      }
      auto band = [&](int b, int* y0, int* y1) {
        *y0 = b * per_band;
        *y1 = std::min(r.rows, *y0 + per_band);
      };
      std::size_t room = 0;
      for (int b = b0, y0, y1; b < b1; ++b) {
        band(b, &y0, &y1);
        room += band_room(&c, r.row_bytes, y0, y1);
      }
      unsigned char* run = out->runs_[static_cast<std::size_t>(i)].reserve(room);
      std::size_t& used = out->used_[static_cast<std::size_t>(i)];
      for (int b = b0, y0, y1; b < b1; ++b) {
        band(b, &y0, &y1);
        std::size_t n = 0;
        if (!code_band(r, y0, y1, b + 1 == bands, &c, &f, run + used, room - used, &n,
                       &adlers[static_cast<std::size_t>(b)]))
          return;
        used += n;
      }
      ok[static_cast<std::size_t>(i)] = 1;
    } catch (const std::bad_alloc&) {
    }
  });
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return false;
  uLong adler = adler32(0L, Z_NULL, 0);
  for (int b = 0; b < bands; ++b) {
    const int y0 = b * per_band, y1 = std::min(r.rows, y0 + per_band);
    const auto len = static_cast<z_off_t>((r.row_bytes + 1) * static_cast<std::size_t>(y1 - y0));
    adler = adler32_combine(adler, adlers[static_cast<std::size_t>(b)], len);
  }
  zlib_header(z, out->head_);
  for (int k = 0; k < 4; ++k) out->tail_[k] = static_cast<unsigned char>(adler >> (8 * (3 - k)));
  return true;
}

}  // namespace stavefix
