// Output pages in BMP, PNG, TIFF, JPEG and PDF: the format named by the
// output's extension and a writer that takes 8-bit grey pages one by one and
// puts the file in place atomically when committed. Declared here, where the
// writers of every format meet; each is defined in its format's folder
// (formats/, pdf/) or here (codec/) when the PDF code shares it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/codec_scratch.hpp"

namespace stavefix {

enum class OutFormat { bmp, png, tiff, pdf, jpeg };

// The format an output name asks for: .png, .tif/.tiff, .pdf, .jpg/.jpeg
// (any case); every other name, .bmp included, gets a BMP as the tool always
// wrote.
OutFormat output_format(const std::string& path);

// True for the formats that hold many pages in one file (TIFF, PDF).
bool holds_many_pages(OutFormat f);

// The sheet a page was cut from (--crop): its size in pixels and where the
// page's top left corner lies on it. 0 x 0: the page is its own sheet.
struct Sheet {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
};

// An 8-bit grey page (0 black, 255 white), rows stride bytes apart; dpi 0
// when the resolution is not known. bilevel: the page is black and white
// only (0 and 255), so PNG and TIFF store one bit a pixel and PDF CCITT G4;
// those writers read a pixel below 128 as black, any other as white.
struct GreyPage {
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  double dpi = 0.0;
  bool bilevel = false;
  // colour: each pixel is three bytes, blue, green, red (the pixel buffer's
  // order); PNG, TIFF, JPEG and PDF then store colour. bilevel is ignored.
  bool colour = false;
  // sheet: a PDF page takes the sheet's paper size and draws the page where
  // it was cut, so the pages of one document keep the paper they came on.
  Sheet sheet{};
};

// How the writers store pages. quality: JPEG quality, 1 to 100, of JPEG
// files and of a PDF's JPEG pages. compress_best: smaller lossless files at
// several times the time (PNG and PDF also try zlib level 9 and keep the
// smaller, some 17 % on a clean page, nothing on a photographed one; TIFF
// level 9 instead of 1, some 3 %); else the fast setting (deflate_settings.hpp).
// jpeg_pages: the pages were read from JPEG (DecodedPage::from_jpeg), so a
// PDF keeps its grey pages as JPEG (DCT) rather than losslessly.
// threads: threads a PNG or PDF page's compression may use (0: every core);
// the bytes are the same for any count.
// scratch: where a one-page file's bytes and a PNG's compressed rows are
// kept between pages (the page record's, for a run); nullptr: the writer's
// own. One page at a time may be encoded with it.
struct WriteOptions {
  int quality = 90;
  bool compress_best = false;
  bool jpeg_pages = false;
  int threads = 0;
  WriteScratch* scratch = nullptr;
};

// Takes pages and writes one file. Nothing reaches the output's name before
// commit; a writer destroyed uncommitted leaves no file behind. BMP and PNG
// take exactly one page.
class PageWriter {
 public:
  virtual ~PageWriter() = default;
  // Encodes the page; false after one message on stderr.
  virtual bool add_page(const GreyPage& page) = 0;
  // Writes the file under a temporary name, syncs and renames it over the
  // output; false after the message ("path: reason", as perror prints it).
  virtual bool commit() = 0;
};

// A writer of the given format for path; nullptr, after one message, only
// for PDF when the tool cannot load its PDF support.
std::unique_ptr<PageWriter> make_page_writer(OutFormat f, const std::string& path,
                                             const WriteOptions& options = WriteOptions{});

// The grey of every pixel of a blue, green, red buffer as the BMP writer
// computes it: (299 R + 587 G + 114 B) / 1000, width * height bytes.
std::vector<unsigned char> grey_from_bgr(const unsigned char* pixels, std::size_t stride, int width,
                                         int height);

// Writes bytes to path through a temporary file beside it (fsync, rename);
// false after perror's message, with no file left behind.
bool save_file(const std::string& path, const std::vector<unsigned char>& bytes);

// Refuses (false, with "Invalid image size" on stderr) a page without pixels,
// an empty one or one whose rows overlap.
bool check_grey_page(const GreyPage& page);

// The encoders behind the writers: one page to the bytes of a whole file;
// false after one message. BMP ignores the options.
bool encode_bmp_grey(const GreyPage& page, std::vector<unsigned char>* file,
                     const WriteOptions& options = WriteOptions{});
bool encode_png_grey(const GreyPage& page, std::vector<unsigned char>* file,
                     const WriteOptions& options = WriteOptions{});
bool encode_jpeg_grey(const GreyPage& page, std::vector<unsigned char>* file,
                      const WriteOptions& options = WriteOptions{});

// A colour PNG of a blue, green, red buffer (rows stride bytes apart), for
// pictures rather than pages; written atomically. False after one message.
bool write_png_bgr(const std::string& path, const unsigned char* bgr, std::size_t stride, int width,
                   int height, double dpi);

// The multi-page writers. The tool's make_pdf_writer loads the PDF module
// first and returns nullptr after one message when it cannot.
std::unique_ptr<PageWriter> make_tiff_writer(const std::string& path,
                                             const WriteOptions& options = WriteOptions{});
std::unique_ptr<PageWriter> make_pdf_writer(const std::string& path,
                                            const WriteOptions& options = WriteOptions{});

}  // namespace stavefix
