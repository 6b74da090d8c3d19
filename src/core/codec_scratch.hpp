// The codecs' working memory, kept apart from the picture's facts: the page
// record owns one, and the pages of a run (and of a series) reuse it. Every
// buffer only grows (see grow), so a run allocates none once its largest
// page has been seen. Contents are undefined between uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace stavefix {

// A reader's memory; one page is decoded into it at a time.
struct ReadScratch {
  std::vector<unsigned char> picture;  // a decoded picture's bytes, lent to the page being read
  std::vector<unsigned char> raw;      // the codec's own layout first: PNG rows with alpha, a CMYK row
  std::vector<std::uint32_t> raster;   // TIFF's RGBA raster
  std::vector<unsigned char*> rows;    // libpng's row pointers
  std::vector<unsigned char> turned;   // the picture turned or mirrored (EXIF orientation, a PDF image's placement)
};

// Bytes that only grow and are never cleared: of a buffer sized to a
// compressor's bound, only what it writes is touched.
class ScratchBytes {
 public:
  unsigned char* reserve(std::size_t n) {
    if (n > size_) {
      data_.reset(new unsigned char[n]);  // default-initialised: left as it is
      size_ = n;
    }
    return data_.get();
  }
  unsigned char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t size_ = 0;
};

// A writer's memory; one page is encoded with it at a time.
struct WriteScratch {
  std::vector<unsigned char> file;  // a one-page file's encoded bytes
  std::vector<ScratchBytes> runs;   // a compressor's output, a run for each thread's block of rows
};

struct CodecScratch {
  ReadScratch read;
  WriteScratch write;
};

// At least n elements in v, keeping its memory: a buffer never shrinks, so
// the next page of the same size finds it ready without allocating or
// clearing.
template <class T>
T* grow(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

}  // namespace stavefix
