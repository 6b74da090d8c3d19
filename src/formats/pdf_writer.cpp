// The PDF writer (qpdf): one page per grey picture, the picture embedded
// losslessly (zlib's Flate, the PDF's own filter) as an 8-bit DeviceGray
// image filling a page sized by the resolution (300 dpi when unknown).
// Index: flate, PdfWriter, make_pdf_writer.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "formats/page_writer.hpp"

namespace stavefix {

namespace {

/// The page's rows, packed, compressed by zlib at level 3: on a noisy A4
/// scan 2.6 times faster than the default level for a file 4 % larger
/// (bench_formats). False when zlib fails.
bool flate(const GreyPage& page, std::string* out) {
  std::vector<unsigned char> raw(static_cast<std::size_t>(page.width) * page.height);
  for (int y = 0; y < page.height; ++y)
    std::copy_n(page.pixels + static_cast<std::size_t>(y) * page.stride, page.width,
                raw.data() + static_cast<std::size_t>(y) * page.width);
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  out->resize(n);
  if (compress2(reinterpret_cast<Bytef*>(out->data()), &n, raw.data(), static_cast<uLong>(raw.size()), 3) != Z_OK)
    return false;
  out->resize(n);
  return true;
}

class PdfWriter : public PageWriter {
 public:
  explicit PdfWriter(std::string path) : path_(std::move(path)) { pdf_.emptyPDF(); }
  bool add_page(const GreyPage& page) override;
  bool commit() override;

 private:
  std::string path_;
  QPDF pdf_;
  int pages_ = 0;
};

/// Builds image, content stream and page; the compressed picture is all a
/// page keeps in memory until commit.
bool PdfWriter::add_page(const GreyPage& page) {
  if (!check_grey_page(page)) return false;
  try {
    std::string data;
    if (!flate(page, &data)) {
      diag("Cannot write PDF %s: compression failed\n", path_.c_str());
      return false;
    }
    const double dpi = page.dpi > 0.0 ? page.dpi : 300.0;
    const double w = page.width * 72.0 / dpi, h = page.height * 72.0 / dpi;
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf_);
    image.replaceStreamData(data, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    char draw[160];
    std::snprintf(draw, sizeof draw, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q\n", w, h);
    QPDFObjectHandle content = QPDFObjectHandle::newStream(&pdf_, draw);
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle p = QPDFObjectHandle::newDictionary();
    p.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    p.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, w, h)));
    p.replaceKey("/Resources", resources);
    p.replaceKey("/Contents", content);
    QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(pdf_.makeIndirectObject(p)), false);
  } catch (const std::exception& e) {
    diag("Cannot write PDF %s: %s\n", path_.c_str(), e.what());
    return false;
  }
  ++pages_;
  return true;
}

/// Streams as given (no second compression), a deterministic file ID so the
/// same pages give the same bytes, then the atomic save.
bool PdfWriter::commit() {
  if (pages_ == 0) {
    diag("%s: no page to write\n", path_.c_str());
    return false;
  }
  std::vector<unsigned char> bytes;
  try {
    QPDFWriter w(pdf_);
    w.setOutputMemory();
    w.setCompressStreams(false);
    w.setDecodeLevel(qpdf_dl_none);
    w.setDeterministicID(true);
    w.write();
    std::shared_ptr<Buffer> buf = w.getBufferSharedPointer();
    bytes.assign(buf->getBuffer(), buf->getBuffer() + buf->getSize());
  } catch (const std::exception& e) {
    diag("Cannot write PDF %s: %s\n", path_.c_str(), e.what());
    return false;
  }
  return save_file(path_, bytes);
}

}  // namespace

/// A writer that takes any number of pages.
std::unique_ptr<PageWriter> make_pdf_writer(const std::string& path) {
  return std::make_unique<PdfWriter>(path);
}

}  // namespace stavefix
