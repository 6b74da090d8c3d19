// Rows through PNG's filters and zlib, for PNG's image data and a PDF's
// Flate images with /Predictor 15: each row is stored as the filter that
// makes it cheapest (libpng's rule: least sum of the bytes as signed
// distances from 0), its filter byte first. Fixed bands of rows are
// compressed on threads, each from a fresh start, and joined into one zlib
// stream; the bands depend on the row length only, so the bytes are the
// same for any thread count.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/codec_scratch.hpp"
#include "codec/deflate_settings.hpp"

namespace stavefix {

// rows rows of row_bytes bytes, stride apart; pixel_bytes is the distance to
// the left neighbour the filters use (1 for grey, 3 for colour). bgr: each
// three bytes are blue, green, red and go out as red, green, blue.
struct FilterRows {
  const unsigned char* base = nullptr;
  std::size_t stride = 0;
  std::size_t row_bytes = 0;
  int rows = 0;
  int pixel_bytes = 1;
  bool bgr = false;
};

// Rows a band holds for rows of row_bytes bytes: some 256 KiB of filtered
// data (at least one row), enough that a band's fresh start costs nothing
// worth measuring.
int band_rows(std::size_t row_bytes);

// A zlib stream in pieces, in order: its header, each thread's run of
// bands, its Adler-32; the pieces are not joined, so the stream is not
// copied before it is written.
class DeflatedRows {
 public:
  struct Piece {
    const unsigned char* data;
    std::size_t size;
  };
  std::size_t size() const;
  std::vector<Piece> pieces() const;
  // Swaps the runs' memory with store (a writer's scratch): the next page's
  // stream then takes the memory of the page before.
  void trade(std::vector<ScratchBytes>& store) { runs_.swap(store); }

 private:
  friend bool deflate_filtered(const FilterRows&, DeflateSettings, int, DeflatedRows*);
  unsigned char head_[2] = {0, 0};
  std::vector<ScratchBytes> runs_;  // each thread's run, in order
  std::vector<std::size_t> used_;  // the bytes of each run the stream holds
  unsigned char tail_[4] = {0, 0, 0, 0};
};

// The zlib stream of the filtered rows with setting z, bands on `threads`
// threads (0: every core). False when memory runs out or zlib fails; out is
// then undefined.
bool deflate_filtered(const FilterRows& rows, DeflateSettings z, int threads, DeflatedRows* out);

}  // namespace stavefix
