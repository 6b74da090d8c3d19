// make_book: a many-page TIFF or PDF of one page repeated, for measuring runs
// on long books (memory against the page count, the time of a 600-dpi scan).
// --bilevel stores the page black and white (G4); --flate-over then wraps each
// PDF page's G4 stream in Flate as well, /Filter [/FlateDecode /CCITTFaxDecode],
// as some digital libraries store their scans.
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/page_writer.hpp"
#include "read_any.hpp"

using namespace stavefix;

namespace {

/// Every image stream of the file compressed once more with Flate, its
/// filter chain and parameters saying so.
bool flate_over(const std::string& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  for (QPDFObjectHandle o : pdf.getAllObjects()) {
    if (!o.isStream() || !o.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
    auto raw = o.getRawStreamData();
    uLongf n = compressBound(static_cast<uLong>(raw->getSize()));
    std::string out(n, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, raw->getBuffer(), static_cast<uLong>(raw->getSize()), 6) !=
        Z_OK)
      return false;
    out.resize(n);
    QPDFObjectHandle filters = QPDFObjectHandle::newArray(), parms = QPDFObjectHandle::newArray();
    filters.appendItem(QPDFObjectHandle::newName("/FlateDecode"));
    filters.appendItem(o.getDict().getKey("/Filter"));
    parms.appendItem(QPDFObjectHandle::newNull());
    parms.appendItem(o.getDict().getKey("/DecodeParms"));
    o.replaceStreamData(out, filters, parms);
  }
  const std::string tmp = path + ".tmp";
  QPDFWriter w(pdf, tmp.c_str());
  w.setCompressStreams(false);
  w.setDecodeLevel(qpdf_dl_none);
  w.write();
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_book out.pdf|out.tif PAGES page [--dpi D] [--bilevel] [--flate-over]\n");
    return 2;
  }
  const std::string out = argv[1];
  const int pages = std::atoi(argv[2]);
  double dpi = 300;
  bool bilevel = false, over = false;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dpi") == 0 && i + 1 < argc) dpi = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--bilevel") == 0) bilevel = true;
    else if (std::strcmp(argv[i], "--flate-over") == 0) over = true;
  }
  Page pg;
  int W = 0, H = 0;
  if (pages < 1 || read_any(argv[3], pg, &W, &H) < 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 1;
  }
  // The page's grey (one byte a pixel, or the blue of a grey page's three).
  std::vector<unsigned char> grey(static_cast<std::size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const unsigned char v = pg.image[y][pg.image.channels * x];
      grey[static_cast<std::size_t>(y) * W + x] = bilevel ? (v < 128 ? 0 : 255) : v;
    }
  auto writer = make_page_writer(output_format(out), out);
  GreyPage page{grey.data(), W, H, static_cast<std::size_t>(W), dpi};
  page.bilevel = bilevel;
  for (int k = 0; k < pages; ++k)
    if (!writer || !writer->add_page(page)) return 1;
  if (!writer->commit()) return 1;
  return over && !flate_over(out) ? 1 : 0;
}
