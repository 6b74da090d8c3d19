// Reading a scanned PDF page as the scan itself: when a page shows images
// that tile it (one image, or strips, as scanning programs write them), the
// images' own streams are decoded (DCT by libjpeg, CCITT by libtiff, JBIG2 by jbig2dec, JPEG 2000
// by openjpeg, the general filters by qpdf)
// instead of rendering the page, so the pixels are the scanner's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "codec/page_source.hpp"

namespace stavefix {

// How a page's images lie on it: the corners of an image on the displayed
// page (the page turned by /Rotate) say which way its rows and columns run.
// swap: the image's rows run down the page; flip_x, flip_y: the displayed
// picture is the image mirrored (after any swap) left to right, top to
// bottom. dpi from the displayed width, 0 when the page is empty.
struct ImagePlacement {
  bool swap = false;
  bool flip_x = false;
  bool flip_y = false;
  double dpi = 0.0;
};

// One image of a scan and its place on the page: its top left pixel, as
// displayed, lands at column x, row y of the page's picture.
struct ScanTile {
  int image = 0;  // its index in PageScan::images
  int x = 0;
  int y = 0;
};

// A page that is a scan: images that tile its crop box exactly, each drawn
// at the same resolution and turn (one image, or strips or tiles placed
// edge to edge), directly or inside Form XObjects, and nothing else visible
// (invisible text, as OCR layers add, and clipping are allowed). An image
// mask counts as an image when painted black. width x height: the page's
// picture in pixels as displayed.
struct PageScan {
  std::vector<QPDFObjectHandle> images;
  std::vector<ScanTile> tiles;
  ImagePlacement placement;
  int width = 0;
  int height = 0;
};

// An image the page's content draws, with its declared size; find_page_scan
// lists every one, scan or not, inline images (BI ... ID ... EI) too, so
// that sizes are checked before anything renders.
struct DrawnImage {
  QPDFObjectHandle image;  // the XObject's stream; null for an inline image
  long long width = -1, height = -1;  // declared (-1: not a whole number; the renderer refuses it)
  bool dct = false;        // its last filter is DCT (a JPEG)
  double dpi = 0.0;  // its long side's pixels over its drawn long side in inches
};

// Walks the page's content and the Form XObjects it draws (nested, each
// with its /Matrix). Lists in `drawn` every image drawn; when the page is a
// scan, fills scan and returns true. A page with an inline image is no scan
// (it is rendered). qpdf's exceptions pass through.
bool find_page_scan(QPDFObjectHandle page, PageScan* scan, std::vector<DrawnImage>* drawn);

// What became of an image: read, left to the renderer (a layout this reader
// does not take), damaged (a stream that disagrees with its image's
// declared size: no page to render either), or refused (a declared size
// above the limit, for a page: not to be rendered once the page's own size
// is found within it).
enum class ImageRead { read, render, damaged, refused };

// An image XObject's pixels as blue, green, red rows (a grey image's as one
// byte a pixel), honouring its size, bits, colour space and /Decode array,
// its filter chain (the general filters before DCT, CCITT, JBIG2 or JPX);
// an image mask as black where it paints on white; row 0 at the image's
// top. Not read (why in message) for an image this reader does not take: a
// soft or colour-key mask, an unknown filter or colour space, a stream that
// does not hold the picture.
ImageRead decode_image(QPDFObjectHandle image, int max_side, DecodedPage* page, std::string* message);

// The image's stream with its general filters undone (Flate, LZW, run
// length, ASCII, with predictors), stopping before a DCT, CCITT, JBIG2 or
// JPX filter; last: that filter's name, or "" when all were undone. False
// for a malformed or unknown chain.
bool general_decoded(QPDFObjectHandle image, std::string* data, std::string* last, std::string* message);

// decode_image's picture turned and mirrored to lie as the page shows it,
// made in `spare`, which then trades places with the page's pixels.
void place_image(const ImagePlacement& placement, DecodedPage* page, std::vector<unsigned char>& spare);

// Every page's scan of a PDF, read with qpdf beside the renderer.
class PdfScans {
 public:
  // nullptr when qpdf cannot read the file (the renderer alone then reads).
  static std::unique_ptr<PdfScans> open(const char* path);
  ~PdfScans();
  int page_count() const;
  // What the renderer is to know of a page it draws: the resolution of its
  // largest image (0 when none), and whether every image it draws is a
  // JPEG (the page may then stay JPEG when written).
  struct RenderHints {
    double dpi = 0.0;
    bool jpeg = false;
  };
  // Page k read from its scan: read; render, page empty, when the page is
  // no scan or its images cannot be read here (a page asked for at a
  // resolution other than its scan's too, unless the scan's is a default
  // of 72 or 96 dpi: then the scan is read and given the resolution asked
  // for, with a note); damaged or refused, page empty,
  // when an image it draws disagrees with its stream or is above the limit
  // (the page is not rendered either), message then what follows "page N "
  // in the page's line ("is damaged: ...", "draws an image of ...").
  ImageRead read(int k, const ReadOptions& options, DecodedPage* page, ReadScratch& scratch, RenderHints* hints,
                 std::string* message);

 private:
  PdfScans();
  struct Doc;
  std::unique_ptr<Doc> doc_;
};

}  // namespace stavefix
