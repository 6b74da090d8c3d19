// flate_png_rows: a grey page's rows through PNG's predictors, each row the
// filter that makes it smallest, then zlib, for a PDF's Flate image with
// /Predictor 15. Streamed a row at a time: no copy of the whole page.
// Index: Filters, choose_row, flate_with, flate_png_rows.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "formats/deflate_settings.hpp"
#include "formats/pdf_codecs.hpp"

namespace stavefix {

namespace {

// The five candidate rows (None, Sub, Up, Average, Paeth), each with its
// filter byte first; sized once per page.
struct Filters {
  explicit Filters(int width) : n(static_cast<std::size_t>(width)), rows(5, std::vector<unsigned char>(n + 1)) {
    for (int f = 0; f < 5; ++f) rows[f][0] = static_cast<unsigned char>(f);
  }
  std::size_t n;
  std::vector<std::vector<unsigned char>> rows;
  std::vector<unsigned char> zero_row = std::vector<unsigned char>(n, 0);
};

/// The cost libpng gives a filtered byte: its distance from 0 as signed.
inline unsigned cost(unsigned char v) {
  const int s = static_cast<signed char>(v);
  return static_cast<unsigned>(s < 0 ? -s : s);
}

/// Fills every candidate of row cur (prev the row above, zeros for the
/// first) and returns the index of the cheapest. The first pixel, which has
/// no left neighbour, is done apart so that the loop has no branch and the
/// compiler can work several pixels at once.
int choose_row(const unsigned char* __restrict cur, const unsigned char* __restrict prev, Filters* f) {
  unsigned char* __restrict none = f->rows[0].data() + 1;
  unsigned char* __restrict sub = f->rows[1].data() + 1;
  unsigned char* __restrict up = f->rows[2].data() + 1;
  unsigned char* __restrict avg = f->rows[3].data() + 1;
  unsigned char* __restrict paeth = f->rows[4].data() + 1;
  none[0] = sub[0] = cur[0];
  up[0] = paeth[0] = static_cast<unsigned char>(cur[0] - prev[0]);
  avg[0] = static_cast<unsigned char>(cur[0] - (prev[0] >> 1));
  unsigned s0 = cost(none[0]), s1 = cost(sub[0]), s2 = cost(up[0]), s3 = cost(avg[0]), s4 = cost(paeth[0]);
  for (std::size_t x = 1; x < f->n; ++x) {
    const int a = cur[x - 1], b = prev[x], c = prev[x - 1], v = cur[x];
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

/// One compression with one setting. The output is sized to zlib's bound
/// first, so deflate never waits for room; the bound is cut back at the end.
bool flate_with(const GreyPage& page, DeflateSettings z, Filters* filters, std::string* out) {
  z_stream s{};
  if (deflateInit2(&s, z.level, Z_DEFLATED, 15, 9, z.strategy) != Z_OK) return false;
  bool ok = true;
  Filters& f = *filters;
  try {
    const uLong raw = static_cast<uLong>(page.width + 1) * static_cast<uLong>(page.height);
    out->resize(deflateBound(&s, raw));
    s.next_out = reinterpret_cast<Bytef*>(out->data());
    s.avail_out = static_cast<uInt>(out->size());
    for (int y = 0; ok && y < page.height; ++y) {
      const unsigned char* cur = page.pixels + static_cast<std::size_t>(y) * page.stride;
      const unsigned char* prev = y > 0 ? cur - page.stride : f.zero_row.data();
      std::vector<unsigned char>& row = f.rows[choose_row(cur, prev, &f)];
      s.next_in = row.data();
      s.avail_in = static_cast<uInt>(row.size());
      const int flush = y + 1 == page.height ? Z_FINISH : Z_NO_FLUSH;
      const int r = deflate(&s, flush);
      ok = flush == Z_FINISH ? r == Z_STREAM_END : r == Z_OK && s.avail_in == 0;
    }
    if (ok) out->resize(s.total_out);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  deflateEnd(&s);
  return ok;
}

}  // namespace

/// Each candidate setting in turn (one for fast), keeping the smallest.
bool flate_png_rows(const GreyPage& page, bool best, std::string* out) {
  try {
    Filters f(page.width);
    const DeflateCandidates c = deflate_candidates(best);
    if (!flate_with(page, c.settings[0], &f, out)) return false;
    for (int k = 1; k < c.count; ++k) {
      std::string other;
      if (!flate_with(page, c.settings[k], &f, &other)) return false;
      if (other.size() < out->size()) out->swap(other);
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace stavefix
