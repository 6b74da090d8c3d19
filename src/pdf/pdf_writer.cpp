// The PDF writer: one page per grey picture, the picture embedded as a
// DeviceGray image filling a page sized by the resolution (300 dpi when
// unknown): 8-bit Flate with PNG predictors (lossless), 8-bit JPEG for
// pages read from JPEG, 1-bit CCITT G4 for bilevel pages; each page written
// to the file as it comes, so memory stays flat with the page count.
#include <qpdf/QPDFObjectHandle.hh>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "codec/page_writer.hpp"
#include "pdf/pdf_codecs.hpp"
#include "page_file/safe_output.hpp"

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

/// Writes the file as its pages come: each page's image, content and page
/// objects go to the output (a temporary file beside it) and are forgotten,
/// their offsets kept for the cross-reference table written at commit with
/// the page tree and the catalogue. (qpdf writes a whole document from
/// memory; the objects here are few and plain.) Object 1 is the catalogue,
/// 2 the page tree, written last.
class PdfWriter : public PageWriter {
 public:
  PdfWriter(std::string path, const WriteOptions& options) : path_(std::move(path)), options_(options) {}
  bool add_page(const GreyPage& page) override;
  bool commit() override;

 private:
  /// Bytes to the file, counted; false once any write failed.
  bool put(const char* data, std::size_t n) {
    if (failed_ || std::fwrite(data, 1, n, out_.f) != n) {
      if (!failed_) error_ = errno;
      failed_ = true;
      return false;
    }
    at_ += n;
    return true;
  }
  bool put(const std::string& s) { return put(s.data(), s.size()); }
  /// Starts object `number` here.
  bool begin(int number) {
    if (offsets_.size() <= static_cast<std::size_t>(number)) offsets_.resize(number + 1, 0);
    offsets_[number] = at_;
    return put(std::to_string(number) + " 0 obj\n");
  }
  /// A stream object: its dictionary (with /Length added) and its data.
  bool stream(int number, QPDFObjectHandle dict, const std::string& data) {
    dict.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(data.size())));
    return begin(number) && put(dict.unparse()) && put("\nstream\n") && put(data) && put("\nendstream\nendobj\n");
  }
  bool open();

  std::string path_;
  WriteOptions options_;
  OutFile out_;
  bool opened_ = false;
  bool failed_ = false;
  int error_ = 0;                    // errno of the open or write that failed
  std::uint64_t at_ = 0;             // bytes written
  std::vector<std::uint64_t> offsets_;  // by object number
  std::vector<int> page_objects_;
};

/// The temporary file and the header, on the first page. A file that cannot
/// be opened is told at commit, as when the pages were held until then.
bool PdfWriter::open() {
  opened_ = true;
  if (!open_output(path_.c_str(), &out_)) {
    error_ = errno;
    failed_ = true;
    return false;
  }
  offsets_.assign(3, 0);
  return put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

/// Encodes the page and writes its image, content and page objects; only
/// the compressed picture is held, while it is written.
bool PdfWriter::add_page(const GreyPage& page) {
  if (!check_grey_page(page)) return false;
  if (!opened_) open();
  try {
    std::string data;
    QPDFObjectHandle filter, parms;
    int bits = 8;
    if (!encode_image(page, options_, path_, &data, &filter, &parms, &bits)) return false;
    if (failed_) return true;  // the file's failure is told at commit
    const double dpi = page.dpi > 0.0 ? page.dpi : 300.0;
    const double w = page.width * 72.0 / dpi, h = page.height * 72.0 / dpi;
    // The paper: the sheet the page was cut from, when it holds the page.
    const Sheet& s = page.sheet;
    const bool on_sheet = s.width > 0 && s.height > 0 && s.x >= 0 && s.y >= 0 && s.x + page.width <= s.width &&
                          s.y + page.height <= s.height;
    const double pw = on_sheet ? s.width * 72.0 / dpi : w, ph = on_sheet ? s.height * 72.0 / dpi : h;
    const double left = on_sheet ? s.x * 72.0 / dpi : 0.0, low = on_sheet ? ph - (s.y + page.height) * 72.0 / dpi : 0.0;
    const int image = static_cast<int>(offsets_.size()), content = image + 1, object = image + 2;
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(page.colour ? "/DeviceRGB" : "/DeviceGray"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
    dict.replaceKey("/Filter", filter);
    if (!parms.isNull()) dict.replaceKey("/DecodeParms", parms);
    char text[300];
    std::snprintf(text, sizeof text, "q %.4f 0 0 %.4f %.4f %.4f cm /Im0 Do Q\n", w, h, left, low);
    if (!stream(image, dict, data) || !stream(content, QPDFObjectHandle::newDictionary(), text)) return true;
    std::snprintf(text, sizeof text,
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Resources << /XObject << /Im0 %d 0 R >> "
                  ">> /Contents %d 0 R >>\nendobj\n",
                  pw, ph, image, content);
    if (begin(object) && put(text)) page_objects_.push_back(object);
  } catch (const std::exception& e) {
    diag("Cannot write PDF %s: %s\n", path_.c_str(), e.what());
    return false;
  }
  return true;
}

/// The page tree, the catalogue, the cross-reference table and the trailer,
/// then the atomic rename.
bool PdfWriter::commit() {
  if (!opened_ || (page_objects_.empty() && !failed_)) {
    diag("%s: no page to write\n", path_.c_str());
    return false;
  }
  if (!failed_) {
    std::string kids;
    for (int k : page_objects_) kids += std::to_string(k) + " 0 R ";
    begin(2) && put("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(page_objects_.size()) +
                    " >>\nendobj\n");
    begin(1) && put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    const std::uint64_t xref = at_;
    std::string table = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t k = 1; k < offsets_.size(); ++k) {
      std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[k]));
      table += entry;
    }
    table += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root 1 0 R >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    put(table);
  }
  if (failed_ || !commit_output(&out_)) {
    diag("%s: %s\n", path_.c_str(), std::strerror(failed_ ? error_ : errno));
    return false;
  }
  return true;
}

}  // namespace

/// A writer that takes any number of pages.
std::unique_ptr<PageWriter> make_pdf_writer(const std::string& path, const WriteOptions& options) {
  return std::make_unique<PdfWriter>(path, options);
}

}  // namespace stavefix
