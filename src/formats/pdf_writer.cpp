// The PDF writer (qpdf): one page per grey picture, the picture embedded as
// a DeviceGray image filling a page sized by the resolution (300 dpi when
// unknown): 8-bit Flate with PNG predictors (lossless), 8-bit JPEG for
// pages read from JPEG, 1-bit CCITT G4 for bilevel pages.
// Index: encode_image, PdfWriter, make_pdf_writer.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "formats/page_writer.hpp"
#include "formats/pdf_codecs.hpp"

namespace stavefix {

namespace {

/// A colour page: JPEG from its blue, green, red rows when the pages came
/// from JPEG, else its rows in PDF's order (red, green, blue) through the
/// PNG predictors as bytes (the predictor's layout, /Colors 1 over 3 W
/// columns, is its own, apart from the image's colour space).
bool encode_colour(const GreyPage& page, const WriteOptions& options, const std::string& path,
                   std::string* data, QPDFObjectHandle* filter, QPDFObjectHandle* parms) {
  if (options.jpeg_pages) {
    std::vector<unsigned char> jpeg;
    if (!encode_jpeg_grey(page, &jpeg, options)) return false;
    data->assign(jpeg.begin(), jpeg.end());
    *filter = QPDFObjectHandle::newName("/DCTDecode");
    return true;
  }
  const std::size_t w = 3 * static_cast<std::size_t>(page.width);
  std::vector<unsigned char> rgb(w * static_cast<std::size_t>(page.height));
  for (int y = 0; y < page.height; ++y) {
    const unsigned char* src = page.pixels + static_cast<std::size_t>(y) * page.stride;
    unsigned char* dst = rgb.data() + static_cast<std::size_t>(y) * w;
    for (std::size_t x = 0; x < w; x += 3) {
      dst[x] = src[x + 2];
      dst[x + 1] = src[x + 1];
      dst[x + 2] = src[x];
    }
  }
  GreyPage bytes{rgb.data(), static_cast<int>(w), page.height, w, page.dpi};
  if (!flate_png_rows(bytes, options.compress_best, options.threads, data)) {
    diag("Cannot write PDF %s: compression failed\n", path.c_str());
    return false;
  }
  *filter = QPDFObjectHandle::newName("/FlateDecode");
  *parms = QPDFObjectHandle::newDictionary();
  parms->replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
  parms->replaceKey("/Colors", QPDFObjectHandle::newInteger(1));
  parms->replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  parms->replaceKey("/Columns", QPDFObjectHandle::newInteger(static_cast<int>(w)));
  return true;
}

/// The page's picture as a PDF image stream: its data, filter and decode
/// parameters, and its bits per pixel. Bilevel pages are CCITT G4; grey
/// pages JPEG (DCT) when they came from JPEG, else Flate on PNG-predicted
/// rows. False after one message.
bool encode_image(const GreyPage& page, const WriteOptions& options, const std::string& path, std::string* data,
                  QPDFObjectHandle* filter, QPDFObjectHandle* parms, int* bits) {
  *parms = QPDFObjectHandle::newNull();
  *bits = 8;
  if (page.colour) return encode_colour(page, options, path, data, filter, parms);
  if (page.bilevel) {
    std::string why;
    if (!encode_g4(page, data, &why)) {
      diag("Cannot write PDF %s: %s\n", path.c_str(), why.c_str());
      return false;
    }
    *filter = QPDFObjectHandle::newName("/CCITTFaxDecode");
    *parms = QPDFObjectHandle::newDictionary();
    parms->replaceKey("/K", QPDFObjectHandle::newInteger(-1));
    parms->replaceKey("/Columns", QPDFObjectHandle::newInteger(page.width));
    parms->replaceKey("/Rows", QPDFObjectHandle::newInteger(page.height));
    *bits = 1;
    return true;
  }
  if (options.jpeg_pages) {
    std::vector<unsigned char> jpeg;
    if (!encode_jpeg_grey(page, &jpeg, options)) return false;
    data->assign(jpeg.begin(), jpeg.end());
    *filter = QPDFObjectHandle::newName("/DCTDecode");
    return true;
  }
  if (!flate_png_rows(page, options.compress_best, options.threads, data)) {
    diag("Cannot write PDF %s: compression failed\n", path.c_str());
    return false;
  }
  *filter = QPDFObjectHandle::newName("/FlateDecode");
  *parms = QPDFObjectHandle::newDictionary();
  parms->replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
  parms->replaceKey("/Colors", QPDFObjectHandle::newInteger(1));
  parms->replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  parms->replaceKey("/Columns", QPDFObjectHandle::newInteger(page.width));
  return true;
}

class PdfWriter : public PageWriter {
 public:
  PdfWriter(std::string path, const WriteOptions& options) : path_(std::move(path)), options_(options) {
    pdf_.emptyPDF();
  }
  bool add_page(const GreyPage& page) override;
  bool commit() override;

 private:
  std::string path_;
  WriteOptions options_;
  QPDF pdf_;
  int pages_ = 0;
};

/// Builds image, content stream and page; the compressed picture is all a
/// page keeps in memory until commit.
bool PdfWriter::add_page(const GreyPage& page) {
  if (!check_grey_page(page)) return false;
  try {
    std::string data;
    QPDFObjectHandle filter, parms;
    int bits = 8;
    if (!encode_image(page, options_, path_, &data, &filter, &parms, &bits)) return false;
    const double dpi = page.dpi > 0.0 ? page.dpi : 300.0;
    const double w = page.width * 72.0 / dpi, h = page.height * 72.0 / dpi;
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf_);
    image.replaceStreamData(data, filter, parms);
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(page.colour ? "/DeviceRGB" : "/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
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
std::unique_ptr<PageWriter> make_pdf_writer(const std::string& path, const WriteOptions& options) {
  return std::make_unique<PdfWriter>(path, options);
}

}  // namespace stavefix
