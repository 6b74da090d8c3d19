// flate_png_rows: a grey page's rows through PNG's predictors, each row the
// filter that makes it smallest, then zlib (deflate_filtered, bands of rows
// on threads), for a PDF's Flate image with /Predictor 15.
#include <new>
#include <string>
#include <utility>

#include "codec/deflate_settings.hpp"
#include "codec/filtered_deflate.hpp"
#include "pdf/pdf_codecs.hpp"

namespace stavefix {

/// Each candidate setting in turn (one for fast), keeping the smallest.
bool flate_png_rows(const GreyPage& page, bool best, int threads, std::string* out) {
  try {
    FilterRows rows;
    rows.base = page.pixels;
    rows.stride = page.stride;
    rows.row_bytes = static_cast<std::size_t>(page.width);
    rows.rows = page.height;
    const DeflateCandidates c = deflate_candidates(best);
    DeflatedRows smallest, other;
    if (!deflate_filtered(rows, c.settings[0], threads, &smallest)) return false;
    for (int k = 1; k < c.count; ++k) {
      if (!deflate_filtered(rows, c.settings[k], threads, &other)) return false;
      if (other.size() < smallest.size()) std::swap(smallest, other);
    }
    out->clear();
    out->reserve(smallest.size());
    for (const DeflatedRows::Piece& p : smallest.pieces())
      out->append(reinterpret_cast<const char*>(p.data), p.size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace stavefix
