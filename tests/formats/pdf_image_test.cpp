// The PDF reader reads a scanned page's own image: one-page PDFs built here
// with qpdf around a known picture (grey, RGB, palette, 16-bit, 1-bit G4
// and JBIG2, JPEG, JPEG 2000; turned by /Rotate or drawn mirrored; filter
// chains, Forms, strips and tiles, image masks) give exactly that picture's
// pixels, and a page that is not only a scan is rendered as before.
// (JBIG2 too: its stream is made here around libtiff's G4 code, which JBIG2
// takes as MMR. The JPEG 2000 streams are openjpeg's, lossless, so the
// round trip checks the reading around the codec, not the codec.)
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <openjpeg.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "codec/page_source.hpp"
#include "core/page.hpp"
#include "make_files.hpp"

using namespace stavefix;

namespace {

// An image XObject and how a one-page PDF draws it.
struct ImagePdf {
  ImagePdf(int w, int h) : width(w), height(h) {}
  int width = 0, height = 0;
  std::string colour_space = "/DeviceGray";  // a PDF object, parsed
  int bits = 8;
  std::string filter;                        // a name, or empty for none
  std::string parms;                         // a PDF dictionary, or empty
  std::string decode;                        // a PDF array, or empty
  std::string data;                          // the stream as stored
  double dpi = 100;
  int rotate = 0;
  bool mirrored = false;                     // drawn upside down
  bool second_image = false;                 // a second, small image drawn too
};

/* write_image_pdf: the page's MediaBox is the image at dpi; the content
   draws it over the whole page (mirrored: upside down). */
void write_image_pdf(const std::string& path, const ImagePdf& s) {
  QPDF pdf;
  pdf.emptyPDF();
  const double w = s.width * 72.0 / s.dpi, h = s.height * 72.0 / s.dpi;
  QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
  image.replaceStreamData(s.data, s.filter.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::newName(s.filter),
                          s.parms.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(s.parms));
  QPDFObjectHandle d = image.getDict();
  d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  d.replaceKey("/Width", QPDFObjectHandle::newInteger(s.width));
  d.replaceKey("/Height", QPDFObjectHandle::newInteger(s.height));
  d.replaceKey("/ColorSpace", QPDFObjectHandle::parse(s.colour_space));
  d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(s.bits));
  if (!s.decode.empty()) d.replaceKey("/Decode", QPDFObjectHandle::parse(s.decode));
  char draw[256];
  if (s.mirrored)
    std::snprintf(draw, sizeof draw, "q %f 0 0 %f 0 %f cm /Scan Do Q", w, -h, h);
  else
    std::snprintf(draw, sizeof draw, "q %f 0 0 %f 0 0 cm /Scan Do Q", w, h);
  std::string content = draw;
  QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << /XObject << >> >> >>");
  page.getKey("/Resources").getKey("/XObject").replaceKey("/Scan", image);
  if (s.second_image) {
    content += " q 10 0 0 10 5 5 cm /Mark Do Q";
    QPDFObjectHandle mark = QPDFObjectHandle::newStream(&pdf, std::string(1, '\0'));
    mark.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    mark.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(1));
    mark.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(1));
    mark.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    mark.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Mark", mark);
  }
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, w, h)));
  if (s.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(s.rotate));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  QPDFWriter out(pdf, path.c_str());
  out.write();
}

/* A test picture: blue, green, red rows; grey pictures have b = g = r. */
struct Bgr {
  int width = 0, height = 0;
  std::vector<unsigned char> px;
  const unsigned char* at(int x, int y) const { return &px[3 * (static_cast<std::size_t>(y) * width + x)]; }
};

std::string flate(const std::string& raw) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::string out(n, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
            static_cast<uLong>(raw.size()), 6);
  out.resize(n);
  return out;
}

/* grey_value: every byte value appears on a 37 x 23 picture. */
int grey_value(int x, int y) { return (x * 41 + y * 97 + x * y) % 256; }

using PdfImage = testfiles::TempDir;

/* decode_page: the one page of the file, and how it was read. */
DecodedPage decode_page(const std::string& file, ReadOptions o = ReadOptions{}) {
  auto src = open_pages(file.c_str(), o);
  EXPECT_NE(src, nullptr);
  DecodedPage page;
  if (src) {
    EXPECT_TRUE(src->decode(0, &page));
  }
  return page;
}

void expect_same(const DecodedPage& got, const Bgr& want, const std::string& what) {
  ASSERT_EQ(got.width, want.width) << what;
  ASSERT_EQ(got.height, want.height) << what;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(testfiles::bgr_at(got, x, y)[c], want.at(x, y)[c])
            << what << " at " << x << "," << y << " channel " << c;
}

/* raw_strip: a one-strip TIFF's strip as stored (the codec's stream). */
std::string raw_strip(const std::string& tiff_path) {
  TIFF* t = TIFFOpen(tiff_path.c_str(), "r");
  std::string strip(TIFFRawStripSize(t, 0), '\0');
  TIFFReadRawStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  TIFFClose(t);
  return strip;
}

/* g4_strip: the picture (1 for black) as a G4 stream, by libtiff's own
   encoder through a TIFF file, the stream taken as its raw strip. */
std::string g4_strip(const std::string& tiff_path, const std::vector<unsigned char>& black, int w, int h) {
  TIFF* t = TIFFOpen(tiff_path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  std::vector<unsigned char> row((w + 7) / 8);
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < w; ++x)
      if (black[y * w + x]) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
  return raw_strip(tiff_path);
}

/* jbig2_stream: a JBIG2 stream as a PDF embeds it (no file header): a page
   information segment, one immediate lossless generic region coded with
   MMR (the G4 code, here libtiff's) covering the page, and end of page. */
std::string jbig2_stream(const std::string& mmr, int w, int h) {
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out += static_cast<char>(v >> (8 * i));
  };
  auto header = [&](std::uint32_t number, int type, std::uint32_t length) {
    u32(number);
    out += static_cast<char>(type);  // one byte page association
    out += '\0';                      // no referred-to segments
    out += '\1';                      // page 1
    u32(length);
  };
  header(0, 48, 19);  // page information
  u32(w), u32(h), u32(0), u32(0);
  out += std::string(3, '\0');  // flags, striping
  header(1, 38, 17 + 1 + static_cast<std::uint32_t>(mmr.size()));  // immediate lossless generic region
  u32(w), u32(h), u32(0), u32(0);
  out += '\0';  // combination: or
  out += '\1';  // MMR
  out += mmr;
  header(2, 49, 0);  // end of page
  return out;
}

/* jpx_codestream: a lossless JPEG 2000 codestream of 8-bit components
   (planes[k][y * w + x]), by openjpeg's encoder into memory. */
std::string jpx_codestream(const std::vector<std::vector<unsigned char>>& planes, int w, int h) {
  const int n = static_cast<int>(planes.size());
  std::vector<opj_image_cmptparm_t> parms(n);
  for (opj_image_cmptparm_t& c : parms) {
    c = opj_image_cmptparm_t{};
    c.dx = c.dy = 1;
    c.w = static_cast<OPJ_UINT32>(w);
    c.h = static_cast<OPJ_UINT32>(h);
    c.prec = 8;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(n), parms.data(), n == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
  image->x1 = static_cast<OPJ_UINT32>(w);
  image->y1 = static_cast<OPJ_UINT32>(h);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < w * h; ++i) image->comps[k].data[i] = planes[k][i];
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.tcp_numlayers = 1;
  cp.tcp_rates[0] = 0;  // lossless
  cp.cp_disto_alloc = 1;
  cp.tcp_mct = 0;       // components as they are
  cp.numresolution = 3; // the picture is smaller than 2^5 pixels a side
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &cp, image);
  // The encoder seeks back to fill in lengths: a file in memory with a
  // position.
  struct Out {
    std::string bytes;
    std::size_t pos = 0;
  } out;
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(stream, &out, nullptr);
  opj_stream_set_write_function(stream, [](void* buf, OPJ_SIZE_T k, void* user) -> OPJ_SIZE_T {
    auto* o = static_cast<Out*>(user);
    if (o->bytes.size() < o->pos + k) o->bytes.resize(o->pos + k);
    o->bytes.replace(o->pos, k, static_cast<const char*>(buf), k);
    o->pos += k;
    return k;
  });
  opj_stream_set_skip_function(stream, [](OPJ_OFF_T k, void* user) -> OPJ_OFF_T {
    static_cast<Out*>(user)->pos += static_cast<std::size_t>(k);
    return k;
  });
  opj_stream_set_seek_function(stream, [](OPJ_OFF_T at, void* user) -> OPJ_BOOL {
    static_cast<Out*>(user)->pos = static_cast<std::size_t>(at);
    return OPJ_TRUE;
  });
  EXPECT_TRUE(opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream));
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return out.bytes;
}

}  // namespace

TEST_F(PdfImage, ImageLayoutsGiveTheirOwnPixels) {
  // Each case: the stream as a PDF stores it, and the picture it holds.
  struct Case {
    const char* name;
    ImagePdf pdf;
    Bgr want;
  };
  std::vector<Case> cases;
  const int W = 37, H = 23;
  auto grey_pic = [&](auto value) {
    Bgr b{W, H, {}};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const unsigned char v = static_cast<unsigned char>(value(x, y));
        b.px.insert(b.px.end(), {v, v, v});
      }
    return b;
  };
  {  // 8-bit grey, Flate
    std::string raw;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) raw += static_cast<char>(grey_value(x, y));
    ImagePdf p{W, H};
    p.filter = "/FlateDecode";
    p.data = flate(raw);
    cases.push_back({"grey flate", p, grey_pic(grey_value)});
    ImagePdf inverted = p;
    inverted.decode = "[1 0]";
    cases.push_back({"grey decode 1 0", inverted, grey_pic([](int x, int y) { return 255 - grey_value(x, y); })});
  }
  {  // 8-bit RGB, uncompressed
    std::string raw;
    Bgr b{W, H, {}};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const unsigned char r = static_cast<unsigned char>(x * 7), g = static_cast<unsigned char>(y * 11),
                            bl = static_cast<unsigned char>(grey_value(x, y));
        raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(bl)};
        b.px.insert(b.px.end(), {bl, g, r});
      }
    ImagePdf p{W, H};
    p.colour_space = "/DeviceRGB";
    p.data = raw;
    cases.push_back({"rgb", p, b});
  }
  {  // JPEG 2000, lossless: grey without a colour space, and RGB
    std::vector<unsigned char> g(W * H), r(W * H), b(W * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        g[y * W + x] = static_cast<unsigned char>(grey_value(x, y));
        r[y * W + x] = static_cast<unsigned char>(x * 7);
        b[y * W + x] = static_cast<unsigned char>(255 - y * 5);
      }
    ImagePdf grey{W, H};
    grey.colour_space = "null";
    grey.filter = "/JPXDecode";
    grey.data = jpx_codestream({g}, W, H);
    cases.push_back({"jpx grey", grey, grey_pic(grey_value)});
    ImagePdf rgb = grey;
    rgb.colour_space = "/DeviceRGB";
    rgb.data = jpx_codestream({r, g, b}, W, H);
    Bgr want{W, H, {}};
    for (int i = 0; i < W * H; ++i) want.px.insert(want.px.end(), {b[i], g[i], r[i]});
    cases.push_back({"jpx rgb", rgb, want});
  }
  {  // 16-bit grey: the high byte shows
    std::string raw;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        raw += static_cast<char>(grey_value(x, y));
        raw += static_cast<char>(0x7F);
      }
    ImagePdf p{W, H};
    p.bits = 16;
    p.data = raw;
    cases.push_back({"grey 16", p, grey_pic(grey_value)});
  }
  {  // 4-bit palette of 16 greys-and-colours
    std::string raw, lookup;
    for (int i = 0; i < 16; ++i) lookup += {static_cast<char>(i * 16), static_cast<char>(255 - i * 16), static_cast<char>(i * 5)};
    Bgr b{W, H, {}};
    for (int y = 0; y < H; ++y) {
      unsigned char byte = 0;
      for (int x = 0; x < W; ++x) {
        const int i = (x + 3 * y) % 16;
        byte = static_cast<unsigned char>(x % 2 == 0 ? i << 4 : byte | i);
        if (x % 2 == 1 || x == W - 1) raw += static_cast<char>(byte);
        b.px.insert(b.px.end(), {static_cast<unsigned char>(i * 5), static_cast<unsigned char>(255 - i * 16),
                                 static_cast<unsigned char>(i * 16)});
      }
    }
    char hex[8];
    std::string cs = "[/Indexed /DeviceRGB 15 <";
    for (unsigned char c : lookup) {
      std::snprintf(hex, sizeof hex, "%02X", c);
      cs += hex;
    }
    cs += ">]";
    ImagePdf p{W, H};
    p.colour_space = cs;
    p.bits = 4;
    p.filter = "/FlateDecode";
    p.data = flate(raw);
    cases.push_back({"palette 4", p, b});
  }
  {  // 1-bit CCITT G4
    std::vector<unsigned char> black(W * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) black[y * W + x] = (x / 3 + y / 2) % 3 == 0;
    ImagePdf p{W, H};
    p.bits = 1;
    p.filter = "/CCITTFaxDecode";
    p.parms = "<< /K -1 /Columns " + std::to_string(W) + " /Rows " + std::to_string(H) + " >>";
    p.data = g4_strip(path("g4.tif"), black, W, H);
    cases.push_back({"g4", p, grey_pic([&](int x, int y) { return black[y * W + x] ? 0 : 255; })});
    ImagePdf one = p;
    one.parms = "<< /K -1 /Columns " + std::to_string(W) + " /BlackIs1 true >>";
    cases.push_back({"g4 black is 1", one, grey_pic([&](int x, int y) { return black[y * W + x] ? 255 : 0; })});
    ImagePdf jbig2 = p;
    jbig2.filter = "/JBIG2Decode";
    jbig2.parms.clear();
    jbig2.data = jbig2_stream(p.data, W, H);
    cases.push_back({"jbig2", jbig2, grey_pic([&](int x, int y) { return black[y * W + x] ? 0 : 255; })});
  }
  {  // Mirrored and turned: the grey picture as the page shows it
    std::string raw;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) raw += static_cast<char>(grey_value(x, y));
    ImagePdf p{W, H};
    p.data = raw;
    ImagePdf flipped = p;
    flipped.mirrored = true;
    cases.push_back({"upside down", flipped, grey_pic([&](int x, int y) { return grey_value(x, H - 1 - y); })});
    for (int rotate : {90, 180, 270, -90}) {
      ImagePdf r = p;
      r.rotate = rotate;
      const bool side = rotate == 90 || rotate == 270 || rotate == -90;
      Bgr b{side ? H : W, side ? W : H, {}};
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
          // Clockwise by 90: the image's left column, read upwards, is the top row.
          int v = 0;
          if (rotate == 90) v = grey_value(y, H - 1 - x);
          if (rotate == 180) v = grey_value(W - 1 - x, H - 1 - y);
          if (rotate == 270 || rotate == -90) v = grey_value(W - 1 - y, x);
          const unsigned char c = static_cast<unsigned char>(v);
          b.px.insert(b.px.end(), {c, c, c});
        }
      cases.push_back({rotate == 90 ? "rotate 90" : rotate == 180 ? "rotate 180" : rotate == 270 ? "rotate 270" : "rotate -90", r, b});
    }
  }
  for (const Case& c : cases) {
    const std::string file = path("case.pdf");
    write_image_pdf(file, c.pdf);
    const DecodedPage page = decode_page(file);
    ASSERT_NE(page.how, nullptr) << c.name;
    EXPECT_STREQ(page.how, "image") << c.name;
    EXPECT_NEAR(page.dpi, 100, 1e-9) << c.name;
    EXPECT_FALSE(page.from_jpeg) << c.name;
    expect_same(page, c.want, c.name);
  }
}

TEST_F(PdfImage, JpegPageIsTheJpegItself) {
  // The same JPEG file read by the JPEG reader and from inside a PDF.
  for (bool grey : {true, false}) {
    const int W = 64, H = 40;
    std::vector<unsigned char> bgr;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        bgr.insert(bgr.end(), {static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 6),
                               static_cast<unsigned char>((x * y) % 256)});
    const std::string jpg = path("scan.jpg");
    testfiles::write_jpeg(jpg, W, H, bgr, grey, false, 0, 85);
    const DecodedPage direct = decode_page(jpg);
    const std::vector<unsigned char> bytes = testfiles::read_bytes(jpg);
    ImagePdf p{W, H};
    p.colour_space = grey ? "/DeviceGray" : "/DeviceRGB";
    p.filter = "/DCTDecode";
    p.data.assign(bytes.begin(), bytes.end());
    p.dpi = 300;
    const std::string file = path("jpeg.pdf");
    write_image_pdf(file, p);
    const DecodedPage page = decode_page(file);
    ASSERT_NE(page.how, nullptr);
    EXPECT_STREQ(page.how, "image");
    EXPECT_NEAR(page.dpi, 300, 1e-9);
    ASSERT_EQ(page.width, W);
    ASSERT_EQ(page.height, H);
    EXPECT_EQ(page.bgr, direct.bgr) << (grey ? "grey" : "colour");
    EXPECT_TRUE(page.from_jpeg);
    EXPECT_TRUE(direct.from_jpeg);
  }
}

TEST_F(PdfImage, OtherPagesAreRendered) {
  // Two images; a resolution asked for that is not the scan's; a mask.
  std::string raw;
  for (int i = 0; i < 40 * 30; ++i) raw += static_cast<char>(i % 256);
  ImagePdf base{40, 30};
  base.data = raw;
  struct Case {
    const char* name;
    ImagePdf pdf;
    double ask_dpi;
  };
  ImagePdf two = base;
  two.second_image = true;
  ImagePdf masked = base;
  masked.decode = "[0 1 2]";  // malformed: the renderer's business
  const Case cases[] = {{"two images", two, 0}, {"other resolution", base, 200}, {"bad decode", masked, 0},
                        {"same resolution", base, 100}};
  for (const Case& c : cases) {
    const std::string file = path("r.pdf");
    write_image_pdf(file, c.pdf);
    ReadOptions o;
    o.pdf_dpi = c.ask_dpi;
    const DecodedPage page = decode_page(file, o);
    ASSERT_NE(page.how, nullptr) << c.name;
    EXPECT_STREQ(page.how, std::string(c.name) == "same resolution" ? "image" : "rendered") << c.name;
  }
}

namespace {

/* A page built from a content stream and the objects it draws, at dpi 100
   over a picture of width x height pixels. */
struct Layout {
  const char* name;
  std::string content;
  std::vector<std::pair<std::string, QPDFObjectHandle>> xobjects;
  int width = 0, height = 0;  // the picture the page shows, in pixels
};

/* An image XObject: filter and parms as PDF objects ("null" for none). */
QPDFObjectHandle image_object(QPDF& pdf, int w, int h, const std::string& colour_space, int bits,
                              const std::string& filter, const std::string& parms, const std::string& data,
                              const std::string& extra = "") {
  QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf);
  image.replaceStreamData(data, QPDFObjectHandle::parse(filter), QPDFObjectHandle::parse(parms));
  QPDFObjectHandle d = image.getDict();
  d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  d.replaceKey("/Width", QPDFObjectHandle::newInteger(w));
  d.replaceKey("/Height", QPDFObjectHandle::newInteger(h));
  if (colour_space != "none") d.replaceKey("/ColorSpace", QPDFObjectHandle::parse(colour_space));
  d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
  if (!extra.empty()) {
    QPDFObjectHandle more = QPDFObjectHandle::parse(extra);
    for (const std::string& k : more.getKeys()) d.replaceKey(k, more.getKey(k));
  }
  return image;
}

/* A Form XObject drawing `content` with these XObjects, under /Matrix. */
QPDFObjectHandle form_object(QPDF& pdf, const std::string& content, const std::string& matrix,
                             const std::vector<std::pair<std::string, QPDFObjectHandle>>& xobjects) {
  QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf, content);
  QPDFObjectHandle d = form.getDict();
  d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  d.replaceKey("/BBox", QPDFObjectHandle::parse("[-10000 -10000 10000 10000]"));
  if (!matrix.empty()) d.replaceKey("/Matrix", QPDFObjectHandle::parse(matrix));
  QPDFObjectHandle xo = QPDFObjectHandle::newDictionary();
  for (const auto& [name, x] : xobjects) xo.replaceKey(name, x);
  QPDFObjectHandle res = QPDFObjectHandle::newDictionary();
  res.replaceKey("/XObject", xo);
  d.replaceKey("/Resources", res);
  return form;
}

/* The one-page file of a layout, its MediaBox the picture at 100 dpi. */
void write_layout(QPDF& pdf, const Layout& l, const std::string& path) {
  QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << /XObject << >> >> >>");
  for (const auto& [name, x] : l.xobjects) page.getKey("/Resources").getKey("/XObject").replaceKey(name, x);
  page.replaceKey("/MediaBox",
                  QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, l.width * 0.72, l.height * 0.72)));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, l.content));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  QPDFWriter out(pdf, path.c_str());
  out.setCompressStreams(false);
  out.setDecodeLevel(qpdf_dl_none);
  out.write();
}

/* A cm that draws the unit square over pixels [x, x + w) x [y, y + h) of a
   picture `height` rows high at 100 dpi. */
std::string place(int x, int y, int w, int h, int height) {
  char s[160];
  std::snprintf(s, sizeof s, "q %.2f 0 0 %.2f %.2f %.2f cm", w * 0.72, h * 0.72, x * 0.72, (height - y - h) * 0.72);
  return s;
}

std::string hex(const std::string& raw) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : raw) out += {digits[c >> 4], digits[c & 15]};
  return out + ">";
}

std::string ascii85(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); i += 4) {
    std::uint32_t v = 0;
    const std::size_t n = std::min<std::size_t>(4, raw.size() - i);
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(raw[i + k]) : 0);
    if (n == 4 && v == 0) {
      out += 'z';
      continue;
    }
    char c[5];
    for (int k = 4; k >= 0; --k, v /= 85) c[k] = static_cast<char>('!' + v % 85);
    out.append(c, n + 1);
  }
  return out + "~>";
}

/* The 8-bit grey picture as a TIFF LZW strip (libtiff's LZW is PDF's, with
   the early change). */
std::string lzw_strip(const std::string& tiff_path, const std::string& grey, int w, int h) {
  TIFF* t = TIFFOpen(tiff_path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  for (int y = 0; y < h; ++y) TIFFWriteScanline(t, const_cast<char*>(grey.data()) + y * w, y, 0);
  TIFFClose(t);
  return raw_strip(tiff_path);
}

}  // namespace

TEST_F(PdfImage, ScanLayoutsGiveTheirOwnPixels) {
  // Each layout draws a known picture as real scanning and OCR programs do:
  // filter chains before a codec, Forms, strips and tiles, image masks.
  const int W = 40, H = 23;
  std::string grey;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) grey += static_cast<char>(grey_value(x, y));
  std::vector<unsigned char> black(W * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) black[y * W + x] = (x / 3 + y / 2) % 3 == 0;
  Bgr grey_pic{W, H, {}}, bw_pic{W, H, {}};
  for (int i = 0; i < W * H; ++i) {
    const auto g = static_cast<unsigned char>(grey[i]);
    const unsigned char b = black[i] ? 0 : 255;
    grey_pic.px.insert(grey_pic.px.end(), {g, g, g});
    bw_pic.px.insert(bw_pic.px.end(), {b, b, b});
  }
  const std::string g4 = g4_strip(path("g4.tif"), black, W, H);
  const std::string g4_parms = "<< /K -1 /Columns " + std::to_string(W) + " /Rows " + std::to_string(H) + " >>";
  // The JPEG's own decode by the JPEG reader is the picture a DCT chain holds.
  std::vector<unsigned char> bgr;
  for (unsigned char g : grey) bgr.insert(bgr.end(), {g, g, g});
  testfiles::write_jpeg(path("scan.jpg"), W, H, bgr, true, false, 0, 85);
  const std::vector<unsigned char> jpeg_bytes = testfiles::read_bytes(path("scan.jpg"));
  const std::string jpeg(jpeg_bytes.begin(), jpeg_bytes.end());
  const DecodedPage jpeg_page = decode_page(path("scan.jpg"));
  Bgr jpeg_pic{W, H, {}};
  for (unsigned char g : jpeg_page.bgr) jpeg_pic.px.insert(jpeg_pic.px.end(), {g, g, g});
  // Stencil bits: 1 where the mask paints (sample 0 paints by default).
  std::string stencil, stencil_inverse;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; x += 8) {
      unsigned char paints = 0;
      for (int k = 0; k < 8 && x + k < W; ++k)
        if (black[y * W + x + k]) paints |= static_cast<unsigned char>(0x80 >> k);
      stencil += static_cast<char>(~paints);
      stencil_inverse += static_cast<char>(paints);
    }

  struct Case {
    std::function<Layout(QPDF&)> make;
    Bgr want;
    bool jpeg;
  };
  const std::string whole = place(0, 0, W, H, H) + " /Im Do Q";
  auto one = [&](const char* name, QPDFObjectHandle im) { return Layout{name, whole, {{"/Im", im}}, W, H}; };
  std::vector<Case> cases = {
      {[&](QPDF& q) {
         return one("flate over dct", image_object(q, W, H, "/DeviceGray", 8, "[/FlateDecode /DCTDecode]", "null",
                                                   flate(jpeg)));
       },
       jpeg_pic, true},
      {[&](QPDF& q) {
         return one("ascii85 and flate over g4",
                    image_object(q, W, H, "/DeviceGray", 1, "[/ASCII85Decode /FlateDecode /CCITTFaxDecode]",
                                 "[null null " + g4_parms + "]", ascii85(flate(g4))));
       },
       bw_pic, false},
      {[&](QPDF& q) {
         return one("hex over jbig2", image_object(q, W, H, "/DeviceGray", 1, "[/AHx /JBIG2Decode]", "null",
                                                   hex(jbig2_stream(g4, W, H))));
       },
       bw_pic, false},
      {[&](QPDF& q) {
         return one("flate over jpx", image_object(q, W, H, "/DeviceGray", 8, "[/FlateDecode /JPXDecode]", "null",
                                                   flate(jpx_codestream({std::vector<unsigned char>(grey.begin(), grey.end())}, W, H))));
       },
       grey_pic, false},
      {[&](QPDF& q) {
         return one("lzw", image_object(q, W, H, "/DeviceGray", 8, "/LZWDecode", "null", lzw_strip(path("l.tif"), grey, W, H)));
       },
       grey_pic, false},
      {[&](QPDF& q) {
         return one("g4 with decode 1 0", image_object(q, W, H, "/DeviceGray", 1, "/CCITTFaxDecode", g4_parms, g4,
                                                        "<< /Decode [1 0] >>"));
       },
       Bgr{W, H, [&] {
             std::vector<unsigned char> v;
             for (unsigned char b : black) v.insert(v.end(), 3, b ? 255 : 0);
             return v;
           }()},
       false},
      {[&](QPDF& q) {
         return one("image mask", image_object(q, W, H, "none", 1, "null", "null", stencil, "<< /ImageMask true >>"));
       },
       bw_pic, false},
      {[&](QPDF& q) {
         Layout l = one("image mask decode 1 0, painted 0 g",
                        image_object(q, W, H, "none", 1, "/FlateDecode", "null", flate(stencil_inverse),
                                     "<< /ImageMask true /Decode [1 0] >>"));
         l.content = "0 g " + l.content;
         return l;
       },
       bw_pic, false},
      {[&](QPDF& q) {
         // Forms two deep, each with a matrix; a clip to the page as OCR
         // programs write it.
         QPDFObjectHandle im = image_object(q, W, H, "/DeviceGray", 8, "/FlateDecode", "null", flate(grey));
         QPDFObjectHandle inner = form_object(q, "q " + std::to_string(W * 0.72 * 2) + " 0 0 " +
                                                     std::to_string(H * 0.72 * 2) + " 0 0 cm /Im Do Q",
                                              "[0.5 0 0 0.5 0 0]", {{"/Im", im}});
         QPDFObjectHandle outer = form_object(q, "q 1 0 0 1 10 20 cm /Inner Do Q", "[1 0 0 1 -10 -20]",
                                              {{"/Inner", inner}});
         return Layout{"forms", "q 0 0 1000 1000 re W n /Outer Do Q", {{"/Outer", outer}}, W, H};
       },
       grey_pic, false},
      {[&](QPDF& q) {
         // Strips of 10, 10 and 3 rows, drawn bottom first.
         Layout l{"strips", "", {}, W, H};
         for (int y0 : {20, 10, 0}) {
           const int h = std::min(10, H - y0);
           const std::string name = "/S" + std::to_string(y0);
           l.xobjects.push_back({name, image_object(q, W, h, "/DeviceGray", 8, "/FlateDecode", "null",
                                                    flate(grey.substr(y0 * W, h * W)))});
           l.content += place(0, y0, W, h, H) + " " + name + " Do Q\n";
         }
         return l;
       },
       grey_pic, false},
      {[&](QPDF& q) {
         // Tiles of unequal sizes, G4 each, inside a Form.
         std::vector<std::pair<std::string, QPDFObjectHandle>> tiles;
         std::string content;
         const int xs[] = {0, 17, W}, ys[] = {0, 8, H};
         for (int i = 0; i < 2; ++i)
           for (int j = 0; j < 2; ++j) {
             const int x0 = xs[i], w = xs[i + 1] - x0, y0 = ys[j], h = ys[j + 1] - y0;
             std::vector<unsigned char> part;
             for (int y = y0; y < y0 + h; ++y)
               for (int x = x0; x < x0 + w; ++x) part.push_back(black[y * W + x]);
             const std::string name = "/T" + std::to_string(i) + std::to_string(j);
             tiles.push_back({name, image_object(q, w, h, "/DeviceGray", 1, "/CCITTFaxDecode",
                                                 "<< /K -1 /Columns " + std::to_string(w) + " >>",
                                                 g4_strip(path("t.tif"), part, w, h))});
             content += place(x0, y0, w, h, H) + " " + name + " Do Q\n";
           }
         return Layout{"tiles in a form", "/F Do", {{"/F", form_object(q, content, "", tiles)}}, W, H};
       },
       bw_pic, false},
  };
  for (const Case& c : cases) {
    QPDF pdf;
    pdf.emptyPDF();
    const Layout l = c.make(pdf);
    const std::string file = path("layout.pdf");
    write_layout(pdf, l, file);
    const DecodedPage page = decode_page(file);
    ASSERT_NE(page.how, nullptr) << l.name;
    EXPECT_STREQ(page.how, "image") << l.name;
    EXPECT_NEAR(page.dpi, 100, 1e-9) << l.name;
    EXPECT_EQ(page.from_jpeg, c.jpeg) << l.name;
    // A black and white picture read from one-bit samples says so.
    bool bw = true;
    for (unsigned char v : c.want.px) bw = bw && (v == 0 || v == 255);
    EXPECT_EQ(page.one_bit, bw && !c.jpeg) << l.name;
    expect_same(page, c.want, l.name);
  }
}

TEST_F(PdfImage, LayoutsThatAreNoScanAreRendered) {
  // Strips that overlap or leave a gap, a mask painted in red, a form that
  // also paints, a clip or a form's box into the page: each is drawn by the
  // renderer.
  const int W = 40, H = 20;
  const std::string grey(W * 10, '\x80');
  auto strips = [&](QPDF& q, int second_y) {
    Layout l{"", "", {}, W, H};
    for (int y0 : {0, second_y}) {
      const std::string name = "/S" + std::to_string(y0);
      l.xobjects.push_back({name, image_object(q, W, 10, "/DeviceGray", 8, "null", "null", grey)});
      l.content += place(0, y0, W, 10, H) + " " + name + " Do Q\n";
    }
    return l;
  };
  const std::function<Layout(QPDF&)> layouts[] = {
      [&](QPDF& q) { return strips(q, 9); },
      [&](QPDF& q) { return strips(q, 11); },
      [&](QPDF& q) {
        QPDFObjectHandle m = image_object(q, W, H, "none", 1, "null", "null", std::string(5 * H, '\0'),
                                          "<< /ImageMask true >>");
        return Layout{"", "1 0 0 rg " + place(0, 0, W, H, H) + " /M Do Q", {{"/M", m}}, W, H};
      },
      [&](QPDF& q) {
        QPDFObjectHandle im = image_object(q, W, H, "/DeviceGray", 8, "null", "null", grey + grey);
        QPDFObjectHandle f = form_object(q, place(0, 0, W, H, H) + " /Im Do Q 0 0 5 5 re f", "", {{"/Im", im}});
        return Layout{"", "/F Do", {{"/F", f}}, W, H};
      },
      [&](QPDF& q) {  // a clip that hides part of the scan
        QPDFObjectHandle im = image_object(q, W, H, "/DeviceGray", 8, "null", "null", grey + grey);
        return Layout{"", "0 0 10 10 re W n " + place(0, 0, W, H, H) + " /Im Do Q", {{"/Im", im}}, W, H};
      },
      [&](QPDF& q) {  // a form whose box hides part of the scan
        QPDFObjectHandle im = image_object(q, W, H, "/DeviceGray", 8, "null", "null", grey + grey);
        QPDFObjectHandle f = form_object(q, place(0, 0, W, H, H) + " /Im Do Q", "", {{"/Im", im}});
        f.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 10 10]"));
        return Layout{"", "/F Do", {{"/F", f}}, W, H};
      },
  };
  for (const auto& make : layouts) {
    QPDF pdf;
    pdf.emptyPDF();
    const std::string file = path("r.pdf");
    write_layout(pdf, make(pdf), file);
    const DecodedPage page = decode_page(file);
    ASSERT_NE(page.how, nullptr);
    EXPECT_STREQ(page.how, "rendered");
  }
}

TEST_F(PdfImage, DefaultResolutionGivesWayToTheOneAsked) {
  // A scan at 72 or 96 dpi (a program's default, as phone apps write) is
  // read at the resolution asked for, with a note; one at 100 dpi is not
  // (the page is rendered at the resolution asked for).
  for (double dpi : {72.0, 96.0, 100.0}) {
    ImagePdf p{40, 30};
    p.data = std::string(40 * 30, '\x40');
    p.dpi = dpi;
    const std::string file = path("d.pdf");
    write_image_pdf(file, p);
    ReadOptions o;
    o.pdf_dpi = 300;
    const DecodedPage page = decode_page(file, o);
    ASSERT_NE(page.how, nullptr) << dpi;
    EXPECT_NEAR(page.dpi, 300, 1e-9) << dpi;
    if (dpi == 100.0) {
      EXPECT_STREQ(page.how, "rendered");
      EXPECT_EQ(page.width, 120);
    } else {
      EXPECT_STREQ(page.how, "image") << dpi;
      EXPECT_EQ(page.width, 40) << dpi;
      EXPECT_EQ(page.note, (dpi == 72.0 ? "72" : std::string("96")) + " dpi recorded, 300 taken");
    }
  }
}

TEST_F(PdfImage, RenderedJpegPagesStayJpeg) {
  // A rendered page whose every image is a JPEG may stay JPEG when written;
  // one with another image may not.
  const int W = 32, H = 16;
  std::vector<unsigned char> bgr(3 * W * H, 90);
  testfiles::write_jpeg(path("j.jpg"), W, H, bgr, true, false, 0, 85);
  const std::vector<unsigned char> b = testfiles::read_bytes(path("j.jpg"));
  const std::string jpeg(b.begin(), b.end());
  for (bool all_jpeg : {true, false}) {
    QPDF q;
    q.emptyPDF();
    Layout l{"", "", {}, W, 2 * H};
    l.xobjects.push_back({"/A", image_object(q, W, H, "/DeviceGray", 8, "/DCTDecode", "null", jpeg)});
    l.xobjects.push_back({"/B", all_jpeg ? image_object(q, W, H, "/DeviceGray", 8, "/DCTDecode", "null", jpeg)
                                         : image_object(q, W, H, "/DeviceGray", 8, "null", "null", std::string(W * H, 'x'))});
    // Overlapping by a row: no scan.
    l.content = place(0, 0, W, H, 2 * H) + " /A Do Q " + place(0, H - 1, W, H, 2 * H) + " /B Do Q";
    write_layout(q, l, path("r.pdf"));
    const DecodedPage page = decode_page(path("r.pdf"));
    ASSERT_NE(page.how, nullptr);
    EXPECT_STREQ(page.how, "rendered");
    EXPECT_EQ(page.from_jpeg, all_jpeg);
  }
}

TEST_F(PdfImage, InlineImagesAreRenderedAtTheirResolution) {
  // Inline images (BI ... ID ... EI in the content): a page of one is no
  // scan (the reader takes image XObjects only) but is rendered at the
  // inline image's resolution, so the picture comes back whole and
  // unscaled; one drawn beside a scan makes that page no scan either; a
  // JPEG inline image keeps a page of JPEGs JPEG, and another kind does
  // not; one whose declared size is above the limit is refused before
  // anything renders, as an image XObject is.
  const int W = 60, H = 40;
  std::string raw;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) raw += static_cast<char>(grey_value(x, y));
  std::vector<unsigned char> bgr(3 * W * H, 90);
  testfiles::write_jpeg(path("j.jpg"), W, H, bgr, true, false, 0, 85);
  const std::vector<unsigned char> b = testfiles::read_bytes(path("j.jpg"));
  const std::string jpeg(b.begin(), b.end());
  auto inline_image = [](int w, int h, const std::string& filter, const std::string& data) {
    return " BI /W " + std::to_string(w) + " /H " + std::to_string(h) + " /BPC 8 /CS /G /F " + filter + " ID\n" +
           data + "\nEI Q";
  };
  struct Case {
    const char* name;
    std::function<Layout(QPDF&)> make;
    bool picture;  // the page is the grey picture, drawn whole
    bool jpeg;     // every image is a JPEG
  };
  const Case cases[] = {
      {"inline picture alone",
       [&](QPDF&) { return Layout{"", place(0, 0, W, H, H) + inline_image(W, H, "/AHx", hex(raw)), {}, W, H}; },
       true, false},
      {"inline picture in a form",
       [&](QPDF& q) {
         QPDFObjectHandle f = form_object(q, place(0, 0, W, H, H) + inline_image(W, H, "[/AHx]", hex(raw)), "", {});
         return Layout{"", "/F Do", {{"/F", f}}, W, H};
       },
       true, false},
      {"scan and an inline mark",
       [&](QPDF& q) {
         return Layout{"",
                       place(0, 0, W, H, H) + " /Im Do Q " + place(2, 2, 1, 1, H) + inline_image(1, 1, "/AHx", "00>"),
                       {{"/Im", image_object(q, W, H, "/DeviceGray", 8, "null", "null", raw)}}, W, H};
       },
       false, false},
      {"inline JPEG",
       [&](QPDF&) { return Layout{"", place(0, 0, W, H, H) + inline_image(W, H, "[/AHx /DCT]", hex(jpeg)), {}, W, H}; },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF pdf;
    pdf.emptyPDF();
    write_layout(pdf, c.make(pdf), path("i.pdf"));
    const DecodedPage page = decode_page(path("i.pdf"));
    ASSERT_NE(page.how, nullptr);
    EXPECT_STREQ(page.how, "rendered");
    EXPECT_NEAR(page.dpi, 100, 1e-9);
    ASSERT_EQ(page.width, W);
    ASSERT_EQ(page.height, H);
    EXPECT_EQ(page.from_jpeg, c.jpeg);
    if (c.picture) {
      Bgr want{W, H, {}};
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const unsigned char v = static_cast<unsigned char>(grey_value(x, y));
          want.px.insert(want.px.end(), {v, v, v});
        }
      expect_same(page, want, c.name);
    }
  }
  // Declared far above the limit; its data (a few bytes) would be read
  // through the renderer row by row.
  QPDF pdf;
  pdf.emptyPDF();
  const int big = 40 * LINEPIX;
  write_layout(pdf, Layout{"", place(0, 0, W, H, H) + inline_image(big, big, "/AHx", "00>"), {}, W, H}, path("big.pdf"));
  auto src = open_pages(path("big.pdf").c_str(), ReadOptions{});
  ASSERT_NE(src, nullptr);
  DecodedPage page;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(src->decode(0, &page));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("draws an image of " + std::to_string(big) + " x " + std::to_string(big) + " pixels, above the limit"),
            std::string::npos)
      << err;
}
