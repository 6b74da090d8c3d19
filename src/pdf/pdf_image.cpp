// decode_image: an image XObject's stream to blue, green, red through its
// general filters, the codec its last filter names, its colour space and its
// /Decode array.
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pdf/pdf_codecs.hpp"
#include "pdf/pdf_image.hpp"

namespace stavefix {

namespace {

// A colour space as this reader takes it: grey, RGB or CMYK components,
// or an index into a palette of such colours (already as blue, green, red).
struct Colours {
  int components = 0;  // in the image's samples: 1, 3 or 4
  bool indexed = false;
  int hival = 0;
  std::vector<unsigned char> palette;  // (hival + 1) * 3 bytes, blue, green, red
};

/// The component count of a device-like space (DeviceGray, CalGray, an
/// ICC profile of 1 component, ...); 0 for any other.
int device_space(QPDFObjectHandle cs) {
  if (cs.isName()) {
    const std::string n = cs.getName();
    if (n == "/DeviceGray" || n == "/G") return 1;
    if (n == "/DeviceRGB" || n == "/RGB") return 3;
    if (n == "/DeviceCMYK" || n == "/CMYK") return 4;
    return 0;
  }
  if (!cs.isArray() || cs.getArrayNItems() < 2 || !cs.getArrayItem(0).isName()) return 0;
  const std::string family = cs.getArrayItem(0).getName();
  if (family == "/CalGray") return 1;
  if (family == "/CalRGB") return 3;
  if (family == "/ICCBased") {
    QPDFObjectHandle s = cs.getArrayItem(1);
    QPDFObjectHandle n = s.isStream() ? s.getDict().getKey("/N") : QPDFObjectHandle::newNull();
    const long long k = n.isInteger() ? n.getIntValue() : 0;
    return k == 1 || k == 3 || k == 4 ? static_cast<int>(k) : 0;
  }
  return 0;
}

/// Blue, green, red of components 0..255 of a device space (CMYK by the
/// plain product, as the JPEG reader takes it).
void device_bgr(const unsigned char* v, int n, unsigned char* bgr) {
  if (n == 1) {
    bgr[0] = bgr[1] = bgr[2] = v[0];
  } else if (n == 3) {
    bgr[0] = v[2];
    bgr[1] = v[1];
    bgr[2] = v[0];
  } else {
    const int k = 255 - v[3];
    bgr[0] = static_cast<unsigned char>((255 - v[2]) * k / 255);
    bgr[1] = static_cast<unsigned char>((255 - v[1]) * k / 255);
    bgr[2] = static_cast<unsigned char>((255 - v[0]) * k / 255);
  }
}

/// Reads the image's /ColorSpace; false for a space this reader does not
/// take (Lab, Separation, DeviceN, Pattern, a named one).
bool colour_space(QPDFObjectHandle cs, Colours* c) {
  if (const int n = device_space(cs)) {
    c->components = n;
    return true;
  }
  if (!cs.isArray() || cs.getArrayNItems() != 4 || !cs.getArrayItem(0).isNameAndEquals("/Indexed")) return false;
  const int n = device_space(cs.getArrayItem(1));
  QPDFObjectHandle hival = cs.getArrayItem(2), lookup = cs.getArrayItem(3);
  if (n == 0 || !hival.isInteger() || hival.getIntValue() < 0 || hival.getIntValue() > 255) return false;
  std::string table;
  if (lookup.isString()) {
    table = lookup.getStringValue();
  } else if (lookup.isStream()) {
    auto b = lookup.getStreamData(qpdf_dl_generalized);
    table.assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  } else {
    return false;
  }
  c->components = 1;
  c->indexed = true;
  c->hival = static_cast<int>(hival.getIntValue());
  if (table.size() < static_cast<std::size_t>(c->hival + 1) * n) return false;
  c->palette.resize(static_cast<std::size_t>(c->hival + 1) * 3);
  for (int i = 0; i <= c->hival; ++i)
    device_bgr(reinterpret_cast<const unsigned char*>(table.data()) + static_cast<std::size_t>(i) * n, n,
               c->palette.data() + 3 * i);
  return true;
}

/// The /Filter as a list of names (empty for none); false when malformed.
bool filter_names(QPDFObjectHandle f, std::vector<std::string>* names) {
  if (f.isNull()) return true;
  if (f.isName()) {
    names->push_back(f.getName());
    return true;
  }
  if (!f.isArray()) return false;
  for (QPDFObjectHandle x : f.getArrayAsVector()) {
    if (!x.isName()) return false;
    names->push_back(x.getName());
  }
  return true;
}

/// The /DecodeParms that go with the last filter: a dictionary or null.
QPDFObjectHandle last_parms(QPDFObjectHandle dict) {
  QPDFObjectHandle p = dict.getKey("/DecodeParms");
  if (p.isNull()) p = dict.getKey("/DP");
  if (p.isArray()) p = p.getArrayNItems() > 0 ? p.getArrayItem(p.getArrayNItems() - 1) : QPDFObjectHandle::newNull();
  return p.isDictionary() ? p : QPDFObjectHandle::newNull();
}

/// An integer or boolean entry of a parameter dictionary, else the default.
long long parm(QPDFObjectHandle p, const char* key, long long fallback) {
  if (p.isNull()) return fallback;
  QPDFObjectHandle v = p.getKey(key);
  if (v.isInteger()) return v.getIntValue();
  if (v.isBool()) return v.getBoolValue() ? 1 : 0;
  return fallback;
}

// The samples of an image, rows of width * components * bits bits, each
// row starting on a byte.
struct Samples {
  std::vector<unsigned char> bytes;
  int bits = 8;
  bool jpeg = false;  // decoded from DCT
};

/// A filter qpdf undoes itself (with the predictors of Flate and LZW).
bool general_filter(const std::string& f) {
  return f == "/FlateDecode" || f == "/Fl" || f == "/LZWDecode" || f == "/LZW" || f == "/RunLengthDecode" ||
         f == "/RL" || f == "/ASCIIHexDecode" || f == "/AHx" || f == "/ASCII85Decode" || f == "/A85";
}

/// A filter of a picture's codec, which ends a chain.
bool codec_filter(const std::string& f) {
  return f == "/DCTDecode" || f == "/DCT" || f == "/CCITTFaxDecode" || f == "/CCF" || f == "/JBIG2Decode" ||
         f == "/JPXDecode";
}

/// The image's dictionary keys a chain's decode changes, put back however
/// the decode ends.
class KeysPutBack {
 public:
  explicit KeysPutBack(QPDFObjectHandle dict)
      : dict_(dict), filter_(dict.getKey("/Filter")), parms_(dict.getKey("/DecodeParms")), dp_(dict.getKey("/DP")) {}
  ~KeysPutBack() {
    put("/Filter", filter_);
    put("/DecodeParms", parms_);
    put("/DP", dp_);
  }

 private:
  void put(const char* key, QPDFObjectHandle v) {
    if (v.isNull()) dict_.removeKey(key);
    else dict_.replaceKey(key, v);
  }
  QPDFObjectHandle dict_, filter_, parms_, dp_;
};

}  // namespace

/// For a chain that ends in a codec, qpdf decodes the stream as if its
/// /Filter and /DecodeParms held only the general filters before it: the
/// image's dictionary is changed for the decode and put back.
bool general_decoded(QPDFObjectHandle image, std::string* data, std::string* last, std::string* message) {
  QPDFObjectHandle dict = image.getDict();
  std::vector<std::string> filters;
  if (!filter_names(dict.getKey("/Filter"), &filters)) {
    *message = "a malformed /Filter";
    return false;
  }
  last->clear();
  if (!filters.empty() && codec_filter(filters.back())) {
    *last = filters.back();
    filters.pop_back();
  }
  for (const std::string& f : filters)
    if (!general_filter(f)) {
      *message = "the filter " + f.substr(1) + (codec_filter(f) ? " within a chain" : "");
      return false;
    }
  std::shared_ptr<Buffer> b;
  if (last->empty()) {
    b = image.getStreamData(qpdf_dl_generalized);
  } else if (filters.empty()) {
    b = image.getRawStreamData();
  } else {
    QPDFObjectHandle parms = dict.getKey("/DecodeParms");
    if (parms.isNull()) parms = dict.getKey("/DP");
    const KeysPutBack put_back(dict);
    QPDFObjectHandle names = QPDFObjectHandle::newArray(), leading = QPDFObjectHandle::newArray();
    for (std::size_t i = 0; i < filters.size(); ++i) {
      names.appendItem(QPDFObjectHandle::newName(filters[i]));
      const QPDFObjectHandle p = parms.isArray() && i < static_cast<std::size_t>(parms.getArrayNItems())
                                     ? parms.getArrayItem(static_cast<int>(i))
                                     : QPDFObjectHandle::newNull();
      leading.appendItem(p);
    }
    dict.replaceKey("/Filter", names);
    dict.replaceKey("/DecodeParms", leading);
    dict.removeKey("/DP");
    b = image.getStreamData(qpdf_dl_generalized);
  }
  data->assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
  return true;
}

namespace {

/// The stream's data decoded to samples: its general filters by qpdf, then
/// the codec its last filter names (JPEG, CCITT, JBIG2, JPEG 2000). A codec
/// stream whose own size disagrees with the image's is damaged.
ImageRead stream_samples(QPDFObjectHandle image, int width, int height, Colours* colours, Samples* s,
                         std::string* message) {
  QPDFObjectHandle dict = image.getDict();
  std::string data, last;
  if (!general_decoded(image, &data, &last, message)) return ImageRead::render;
  if (last == "/JPXDecode") {
    // The picture's own components; a /ColorSpace given must agree, and
    // /Decode does not apply (the caller drops it).
    int w = 0, h = 0, n = 0;
    if (!decode_jpx(data, std::max(width, height), &w, &h, &n, &s->bytes, message)) return ImageRead::render;
    if (colours->components == 0) colours->components = n;
    if (w != width || h != height) {
      *message = "its JPEG 2000 stream is " + std::to_string(w) + " x " + std::to_string(h) + ", its image " +
                 std::to_string(width) + " x " + std::to_string(height);
      return ImageRead::damaged;
    }
    if (n != colours->components || colours->indexed) {
      *message = "a JPEG 2000 stream that disagrees with its image";
      return ImageRead::render;
    }
    s->bits = 8;
    return ImageRead::read;
  }
  if (last == "/JBIG2Decode") {
    if (colours->components != 1) {
      *message = "a JBIG2 stream that disagrees with its image";
      return ImageRead::render;
    }
    std::string globals;
    QPDFObjectHandle g = last_parms(dict);
    g = g.isNull() ? g : g.getKey("/JBIG2Globals");
    if (g.isStream()) {
      auto b = g.getStreamData(qpdf_dl_generalized);
      globals.assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
    }
    if (!decode_jbig2(data, globals, width, height, &s->bytes, message)) return ImageRead::render;
    for (unsigned char& b : s->bytes) b = static_cast<unsigned char>(~b);  // the image's 0 is black
    s->bits = 1;
    return ImageRead::read;
  }
  if (last == "/DCTDecode" || last == "/DCT") {
    int w = 0, h = 0, n = 0;
    if (dct_size(data, &w, &h) && (w != width || h != height)) {
      *message = "its JPEG stream is " + std::to_string(w) + " x " + std::to_string(h) + ", its image " +
                 std::to_string(width) + " x " + std::to_string(height);
      return ImageRead::damaged;
    }
    if (!decode_dct(data, std::max(width, height), &w, &h, &n, &s->bytes, message)) return ImageRead::render;
    if (n != colours->components || colours->indexed) {
      *message = "a JPEG stream that disagrees with its image";
      return ImageRead::render;
    }
    s->bits = 8;
    s->jpeg = true;
    return ImageRead::read;
  }
  if (last == "/CCITTFaxDecode" || last == "/CCF") {
    QPDFObjectHandle p = last_parms(dict);
    const long long k = parm(p, "/K", 0), columns = parm(p, "/Columns", 1728), rows = parm(p, "/Rows", 0);
    if (columns != width || (rows != 0 && rows != height) || colours->components != 1) {
      *message = "a CCITT stream that disagrees with its image";
      return ImageRead::render;
    }
    if (!decode_ccitt(data, width, height, static_cast<int>(std::clamp(k, -1LL, 1LL)),
                      parm(p, "/EncodedByteAlign", 0) != 0, &s->bytes, message))
      return ImageRead::render;
    // The codec gives 1 for black; the image's samples have 0 for black
    // unless /BlackIs1.
    if (parm(p, "/BlackIs1", 0) == 0)
      for (unsigned char& b : s->bytes) b = static_cast<unsigned char>(~b);
    s->bits = 1;
    return ImageRead::read;
  }
  // An image mask's samples are one bit, whether or not it says so.
  QPDFObjectHandle bpc = dict.getKey("/BitsPerComponent");
  const long long bits = parm(dict, "/ImageMask", 0) != 0 ? 1 : bpc.isInteger() ? bpc.getIntValue() : 0;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
    *message = "a /BitsPerComponent other than 1, 2, 4, 8, 16";
    return ImageRead::render;
  }
  const std::size_t row = (static_cast<std::size_t>(width) * colours->components * bits + 7) / 8;
  if (data.size() < row * height) {
    *message = "a stream shorter than its picture";
    return ImageRead::render;
  }
  s->bits = static_cast<int>(bits);
  s->bytes.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(row * height));
  return ImageRead::read;
}

/// Samples to blue, green, red, or for a grey image (one component, no
/// palette) to its grey byte. Each component's sample values go through
/// a table made once: /Decode's line from the sample range, then 0..255 (or
/// the palette index). No allocation in the pixel loop.
bool to_bgr(const Samples& s, const Colours& c, QPDFObjectHandle decode, int width, int height, DecodedPage* page,
            std::string* message) {
  const int n = c.components, bits = s.bits;
  const unsigned max = (1u << bits) - 1;
  std::vector<double> lo(n), hi(n);
  for (int k = 0; k < n; ++k) {
    lo[k] = 0.0;
    hi[k] = c.indexed ? static_cast<double>(max) : 1.0;
  }
  if (decode.isArray()) {
    if (decode.getArrayNItems() != 2 * n) {
      *message = "a /Decode array of the wrong length";
      return false;
    }
    for (int k = 0; k < 2 * n; ++k)
      if (!decode.getArrayItem(k).isNumber()) {
        *message = "a /Decode array that is not numbers";
        return false;
      }
    for (int k = 0; k < n; ++k) {
      lo[k] = decode.getArrayItem(2 * k).getNumericValue();
      hi[k] = decode.getArrayItem(2 * k + 1).getNumericValue();
    }
  }
  // table[k][sample]: the component's byte, or the palette index.
  std::vector<std::vector<unsigned char>> table(n, std::vector<unsigned char>(max + 1));
  for (int k = 0; k < n; ++k)
    for (unsigned v = 0; v <= max; ++v) {
      const double d = lo[k] + v * (hi[k] - lo[k]) / max;
      table[k][v] = c.indexed ? static_cast<unsigned char>(std::clamp(std::lround(d), 0L, static_cast<long>(c.hival)))
                              : static_cast<unsigned char>(std::lround(std::clamp(d, 0.0, 1.0) * 255.0));
    }
  page->width = width;
  page->height = height;
  page->channels = n == 1 && !c.indexed ? 1 : 3;
  const int out = page->channels;
  // One bit that reads as black and white (as /Decode [0 1] or [1 0] give).
  page->one_bit = bits == 1 && out == 1 && table[0][0] + table[0][1] == 255 && (table[0][0] == 0 || table[0][0] == 255);
  page->bgr.resize(static_cast<std::size_t>(width) * height * out);
  const std::size_t row = (static_cast<std::size_t>(width) * n * bits + 7) / 8;
  unsigned char v[4];
  for (int y = 0; y < height; ++y) {
    const unsigned char* src = s.bytes.data() + row * y;
    unsigned char* dst = page->bgr.data() + static_cast<std::size_t>(y) * width * out;
    std::size_t bit = 0;
    for (int x = 0; x < width; ++x, dst += out) {
      for (int k = 0; k < n; ++k, bit += bits) {
        unsigned sample;
        if (bits == 8)
          sample = src[bit >> 3];
        else if (bits == 16)
          sample = static_cast<unsigned>(src[bit >> 3]) << 8 | src[(bit >> 3) + 1];
        else
          sample = (src[bit >> 3] >> (8 - bits - (bit & 7))) & max;
        v[k] = table[k][sample];
      }
      if (c.indexed) {
        const unsigned char* p = c.palette.data() + 3 * v[0];
        dst[0] = p[0];
        dst[1] = p[1];
        dst[2] = p[2];
      } else if (out == 1) {
        dst[0] = v[0];
      } else {
        device_bgr(v, n, dst);
      }
    }
  }
  return true;
}

}  // namespace

/// Soft masks and colour-key masks are refused: what shows through them is
/// the renderer's business. An image mask (black where it paints, white
/// paper elsewhere) reads as a 1-bit grey image with the same /Decode: its
/// sample 0 paints unless /Decode is [1 0].
ImageRead decode_image(QPDFObjectHandle image, int max_side, DecodedPage* page, std::string* message) {
  page->clear();
  QPDFObjectHandle dict = image.getDict();
  const bool stencil = parm(dict, "/ImageMask", 0) != 0;
  if (!dict.getKey("/Mask").isNull() || !dict.getKey("/SMask").isNull()) {
    *message = "a masked image";
    return ImageRead::render;
  }
  const long long w = parm(dict, "/Width", 0), h = parm(dict, "/Height", 0);
  if (w < 1 || h < 1 || w > max_side || h > max_side) {
    *message = "an image size out of range";
    return ImageRead::render;
  }
  // A JPEG 2000 image may leave its colour space to the picture.
  std::vector<std::string> filters;
  filter_names(dict.getKey("/Filter"), &filters);
  const bool jpx = !filters.empty() && filters.back() == "/JPXDecode";
  Colours colours;
  if (stencil) {
    colours.components = 1;
  } else if (!(jpx && dict.getKey("/ColorSpace").isNull()) && !colour_space(dict.getKey("/ColorSpace"), &colours)) {
    *message = "its colour space";
    return ImageRead::render;
  }
  Samples s;
  const ImageRead r = stream_samples(image, static_cast<int>(w), static_cast<int>(h), &colours, &s, message);
  if (r != ImageRead::read) return r;
  if (stencil && s.bits != 1) {
    *message = "an image mask of more than one bit";
    return ImageRead::render;
  }
  QPDFObjectHandle decode = jpx ? QPDFObjectHandle::newNull() : dict.getKey("/Decode");
  if (!to_bgr(s, colours, decode, static_cast<int>(w), static_cast<int>(h), page, message)) {
    page->clear();
    return ImageRead::render;
  }
  page->from_jpeg = s.jpeg;
  return ImageRead::read;
}

}  // namespace stavefix
