// Input pages of every format but BMP: the format told by the file's first
// bytes, a neutral decoded page, and a source that counts and decodes pages.
// Declared here, where the readers of every format meet; each reader is
// defined in its format's folder (formats/, pdf/), the loading of a decoded
// page in decoded/.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/codec_scratch.hpp"

namespace stavefix {

enum class InFormat { unknown, bmp, png, tiff, jpeg, pdf };

// The format named by the first n bytes of a file (magic bytes, not the name).
InFormat sniff_format(const unsigned char* head, std::size_t n);

// The format of the file at path; unknown when it cannot be opened or read.
InFormat sniff_file(const char* path);

// Short upper-case name of a format for messages ("PNG", "TIFF", ...).
const char* format_name(InFormat f);

// A page as the file shows it: width * channels bytes per row, row 0 at the
// top; a pixel is blue, green, red (channels 3) or, for a grey file, its one
// grey byte (channels 1); alpha already flattened onto white. dpi 0: not
// recorded.
// note: what the reader changed from what was asked, for the page's progress
// line (a PDF page too large for max_side: "rendered at 212 dpi, not 300, to
// fit 12000 pixels"); empty when nothing was.
// how: for a PDF page, "image" when its scan was read itself, "rendered"
// when poppler drew the page; nullptr for the other formats. from_jpeg: the
// pixels are a JPEG's (a JPEG file, or a PDF page's DCT image), so a writer
// may keep them as JPEG (WriteOptions::jpeg_pages) without losing more.
// one_bit: the file stores the page one bit a pixel, black and white (a
// bilevel scan: a 1-bit TIFF or PNG, a PDF's CCITT, JBIG2 or 1-bit image),
// so a writer may store it so again.
// A reader starts a page with clear(), which keeps bgr's memory: a source's
// pages decoded into one DecodedPage (or into a buffer handed on from page to
// page) reuse it rather than allocate a picture each.
struct DecodedPage {
  int width = 0;
  int height = 0;
  double dpi = 0.0;
  int channels = 3;
  std::vector<unsigned char> bgr;  // the pixels, channels bytes each
  std::string note;
  const char* how = nullptr;
  bool from_jpeg = false;
  bool one_bit = false;

  // Empties the page, keeping the capacity of bgr.
  void clear() {
    std::vector<unsigned char> keep;
    keep.swap(bgr);
    keep.clear();
    *this = DecodedPage{};
    bgr.swap(keep);
  }
};

// What a reader may do: no page side above max_side (refused before any pixel
// buffer is allocated), at most max_pages pages, and for PDF the resolution
// to render at (0: the resolution of the page's scanned image, else 300).
struct ReadOptions {
  int max_side = 10000;
  int max_pages = 9999;
  double pdf_dpi = 0.0;
};

// An open multi-page input.
class PageSource {
 public:
  virtual ~PageSource() = default;
  // Number of pages, at least 1.
  virtual int page_count() const = 0;
  // Decodes page k (0-based) into page; false after one message on stderr,
  // with page left empty. Damaged pixel data (a decoder's warning that it
  // filled in what it lost) fails the page, naming where the damage is.
  // The codec's buffers come from scratch (one decode at a time uses it).
  virtual bool decode(int k, DecodedPage* page, ReadScratch& scratch) = 0;
  // decode with buffers of its own, for a single read.
  bool decode(int k, DecodedPage* page) {
    ReadScratch scratch;
    return decode(k, page, scratch);
  }
  // Whole pages the file has lost: a TIFF whose chain of pages breaks (the
  // pages after the break cannot be counted, page_count() is those before
  // it), a PDF with pages that cannot be loaded (counted; each fails when
  // decoded). Empty when none; else one line without the file name, already
  // printed when the file was opened. The pages found are still read; a run
  // whose input lost pages must fail (exit 1) all the same.
  virtual std::string damage() const { return {}; }
};

// Opens a PNG, TIFF, JPEG or PDF file (told by content). nullptr after one
// message on stderr for a file that cannot be read; BMP files are left to
// read_bmp and refused here too.
std::unique_ptr<PageSource> open_pages(const char* path, const ReadOptions& options);

// The format readers behind open_pages, each for a file already sniffed.
// The tool's open_pdf loads the PDF module first (a failure is one message).
std::unique_ptr<PageSource> open_png(const char* path, const ReadOptions& options);
std::unique_ptr<PageSource> open_tiff(const char* path, const ReadOptions& options);
std::unique_ptr<PageSource> open_jpeg(const char* path, const ReadOptions& options);
std::unique_ptr<PageSource> open_pdf(const char* path, const ReadOptions& options);

// Copies page into the caller's buffer (rows stride bytes apart, room for
// page.height rows of page.channels * page.width bytes) and runs the BMP reader's tone
// measure, stretch and trim on it. Returns the bright share and stores the
// trimmed size, or -1 after a message (bad margin, page wider than a row).
// The tally and stretch run on `threads` threads (same bytes for any count).
int load_decoded_page(const DecodedPage& page, unsigned char* pixels, std::size_t stride,
                      int margin, int* width, int* height, int threads = 1);

// The resolution a BMP file records (biXPelsPerMeter as dots per inch), 0
// when it records none or cannot be read.
double bmp_dpi(const char* path);

// Dots per inch from dots per metre, snapped to a whole number when within
// 0.05 of one (11811 per metre is 300 dpi); and back, rounded.
double dpi_from_per_metre(double per_metre);
unsigned long per_metre_from_dpi(double dpi);

}  // namespace stavefix
