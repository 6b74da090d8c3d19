// Reading a scanned PDF page as the scan itself: when a page shows exactly
// one image covering it (the usual scanned PDF), the image's own stream is
// decoded (DCT by libjpeg, CCITT by libtiff, JBIG2 by jbig2dec, JPEG 2000
// by openjpeg, the general filters by qpdf)
// instead of rendering the page, so the pixels are the scanner's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/page_source.hpp"

class QPDF;
class QPDFObjectHandle;

namespace stavefix {

// Where a page's one image lands: the image's corners on the displayed page
// (the page turned by /Rotate) say which way its rows and columns run.
// swap: the image's rows run down the page; flip_x, flip_y: the displayed
// picture is the image mirrored (after any swap) left to right, top to
// bottom. dpi from the displayed width, 0 when the page is empty.
struct ImagePlacement {
  bool swap = false;
  bool flip_x = false;
  bool flip_y = false;
  double dpi = 0.0;
};

// The one image a page shows and where, when the page is a plain scan:
// its content draws exactly one image XObject, axis-aligned and covering the
// crop box, and paints nothing else visible (invisible text, as OCR layers
// add, is allowed). False, image left alone, for any other page.
bool find_page_scan(QPDFObjectHandle page, QPDFObjectHandle* image, ImagePlacement* placement);

// An image XObject's pixels as blue, green, red rows (a grey image's as one
// byte a pixel), honouring its size,
// bits, colour space and /Decode array; row 0 at the image's top. False
// (why in message) for an image this reader does not take: a mask, an
// unknown filter or colour space, a stream that does not hold the picture.
bool decode_image(QPDFObjectHandle image, int max_side, DecodedPage* page, std::string* message);

// decode_image's picture turned and mirrored to lie as the page shows it,
// made in `spare`, which then trades places with the page's pixels.
void place_image(const ImagePlacement& placement, DecodedPage* page, std::vector<unsigned char>& spare);

// A JPEG stream (a DCTDecode image) decoded to its components: 1 grey,
// 3 red, green, blue, or 4 CMYK as stored (Adobe's inverted form left as
// is). False (why in message) for a damaged or cut-short stream or one
// larger than max_side.
bool decode_dct(const std::string& data, int max_side, int* width, int* height, int* components,
                std::vector<unsigned char>* samples, std::string* message);

// A JPXDecode stream (JPEG 2000, a JP2 file or a bare codestream) decoded
// to 1, 3 or 4 components of 8 bits, as stored. False (why in message) for
// a damaged stream, one larger than max_side, subsampled components or YCC.
bool decode_jpx(const std::string& data, int max_side, int* width, int* height, int* components,
                std::vector<unsigned char>* samples, std::string* message);

// Every page's scan of a PDF, read with qpdf beside the renderer.
class PdfScans {
 public:
  // nullptr when qpdf cannot read the file (the renderer alone then reads).
  static std::unique_ptr<PdfScans> open(const char* path);
  ~PdfScans();
  int page_count() const;
  // Page k read from its scan; false, page empty, when the page is not a
  // plain scan or its image cannot be read here (the caller renders it).
  // A page asked for at a resolution other than its scan's is rendered too.
  bool read(int k, const ReadOptions& options, DecodedPage* page, ReadScratch& scratch);

 private:
  PdfScans();
  struct Doc;
  std::unique_ptr<Doc> doc_;
};

}  // namespace stavefix
