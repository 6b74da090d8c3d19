// The test-file makers: each format written by its own library.
#include "make_files.hpp"

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testfiles {

/* write_png: packs the samples with libpng's own packing (one sample per
   byte for depths below 8, big-endian pairs for 16). */
void write_png(const std::string& path, const PngLayout& s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by a longjmp back to this point; FAIL records the failure and returns
  // from write_png, so no rows are written after it.
  if (setjmp(png_jmpbuf(png))) FAIL() << "libpng refused the test file";
  png_init_io(png, f);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colour_type,
               s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty())
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(s.palette.data()),
                 static_cast<int>(s.palette.size() / 3));
  if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
  // A zero per_metre writes no pHYs chunk; otherwise both axes get the same density, in pixels per
  // metre.
  if (s.per_metre) png_set_pHYs(png, info, s.per_metre, s.per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Packing is switched on after png_write_info, so for depths below 8 the rows below hold one
  // sample per byte and libpng packs them into the file's bit depth.
  if (s.depth < 8) png_set_packing(png);
  // The channel count follows from the sample count: 50 x 40 grey with 2000 samples gives 1, and
  // 6000 samples would give 3.
  const int channels = static_cast<int>(s.samples.size() / (static_cast<std::size_t>(s.width) * s.height));
  const int bytes = s.depth == 16 ? 2 : 1;
  std::vector<std::vector<png_byte>> rows(s.height, std::vector<png_byte>(static_cast<std::size_t>(s.width) * channels * bytes));
  for (int y = 0; y < s.height; ++y)
    for (int i = 0; i < s.width * channels; ++i) {
      const unsigned v = s.samples[static_cast<std::size_t>(y) * s.width * channels + i];
      // 16-bit samples go out big-endian: 0x1234 becomes the bytes 0x12, 0x34.
      if (bytes == 2) {
        rows[y][2 * i] = static_cast<png_byte>(v >> 8);
        rows[y][2 * i + 1] = static_cast<png_byte>(v);
      } else {
        rows[y][i] = static_cast<png_byte>(v);
      }
    }
  std::vector<png_bytep> ptrs;
  for (auto& r : rows) ptrs.push_back(r.data());
  // The whole image is handed over at once, so libpng itself runs the seven Adam7 passes when
  // interlace is set.
  png_write_image(png, ptrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

/* write_tiff: one directory per page; 1-bit rows are packed here, 16-bit
   samples stored in native order as libtiff expects. */
void write_tiff(const std::string& path, const std::vector<TiffPage>& pages) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (const TiffPage& p : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples_per_pixel);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
    // Palette wins over the sample count, and three samples win over min_is_white, so min_is_white
    // matters only for single-sample pages without a palette.
    const int photometric = p.palette ? PHOTOMETRIC_PALETTE
                            : p.samples_per_pixel == 3 ? PHOTOMETRIC_RGB
                            : p.min_is_white ? PHOTOMETRIC_MINISWHITE
                                             : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    if (p.palette) {
      // The colormap holds red, green and blue tables of 2^bits entries back to back: for 4 bits,
      // n is 16, green starts at 16 and blue at 32.
      const std::size_t n = std::size_t{1} << p.bits;
      TIFFSetField(t, TIFFTAG_COLORMAP, p.colormap.data(), p.colormap.data() + n, p.colormap.data() + 2 * n);
    }
    if (p.dpi > 0) {
      TIFFSetField(t, TIFFTAG_XRESOLUTION, p.dpi);
      TIFFSetField(t, TIFFTAG_YRESOLUTION, p.dpi);
      TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, p.unit);
    }
    // Only multi-page files mark each directory as one page of several.
    if (pages.size() > 1) TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    const int spp = p.samples_per_pixel;
    // row_bytes fills n pixels of row y from column x0, with zeros past the page's right or bottom
    // edge, so tiles that overhang the page are padded.
    auto row_bytes = [&](int y, std::vector<unsigned char>& r, int x0, int n) {
      r.assign(p.bits == 1 ? (n + 7) / 8 : static_cast<std::size_t>(n) * spp * (p.bits / 8), 0);
      for (int x = 0; x < n; ++x)
        for (int c = 0; c < spp; ++c) {
          const bool inside = x0 + x < p.width && y < p.height;
          const unsigned v = inside ? p.samples[(static_cast<std::size_t>(y) * p.width + x0 + x) * spp + c] : 0;
          const std::size_t i = static_cast<std::size_t>(x) * spp + c;
          if (p.bits == 1) {
            // One-bit samples are packed most significant bit first: sample 9 sets 0x40 in byte 1,
            // and a 64-pixel row takes 8 bytes.
            if (v) r[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
          } else if (p.bits == 16) {
            const std::uint16_t w = static_cast<std::uint16_t>(v);
            // memcpy keeps the host's byte order, which libtiff expects for 16-bit samples it is
            // given.
            std::memcpy(&r[2 * i], &w, 2);
          } else {
            r[i] = static_cast<unsigned char>(v);
          }
        }
    };
    std::vector<unsigned char> r;
    if (p.tile) {
      TIFFSetField(t, TIFFTAG_TILEWIDTH, p.tile);
      TIFFSetField(t, TIFFTAG_TILELENGTH, p.tile);
      std::vector<unsigned char> tile;
      // Tiles cover the page in p.tile squares: a 50-pixel-wide page with 32-pixel tiles takes two
      // tile columns, the second holding 18 real pixels and 14 of zero.
      for (int ty = 0; ty < p.height; ty += p.tile)
        for (int tx = 0; tx < p.width; tx += p.tile) {
          tile.clear();
          for (int y = 0; y < p.tile; ++y) {
            row_bytes(ty + y, r, tx, p.tile);
            tile.insert(tile.end(), r.begin(), r.end());
          }
          ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
        }
    } else {
      // G4 pages are stored as a single strip; every other compression uses strips of 3 rows, so a
      // page has several strips.
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.compression == COMPRESSION_CCITTFAX4 ? p.height : 3);
      for (int y = 0; y < p.height; ++y) {
        row_bytes(y, r, 0, p.width);
        ASSERT_EQ(TIFFWriteScanline(t, r.data(), y, 0), 1);
      }
    }
    // Writing the directory closes this page, and the next page's fields start a new directory.
    ASSERT_TRUE(TIFFWriteDirectory(t));
  }
  TIFFClose(t);
}

/* write_jpeg: the orientation goes into IFD 0 of an EXIF block that libexif
   builds and serialises, written as the first APP1 marker. */
void write_jpeg(const std::string& path, int width, int height, const std::vector<unsigned char>& bgr,
                bool grey, bool progressive, int orientation, int quality, int dpi, int restart_rows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = width;
  c.image_height = height;
  c.input_components = grey ? 1 : 3;
  // The rows below are given as BGR, or as one channel for grey.
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // A density unit of 1 means dots per inch; with dpi 0 libjpeg's defaults are kept.
  if (dpi) {
    c.density_unit = 1;
    c.X_density = c.Y_density = static_cast<UINT16>(dpi);
  }
  if (progressive) jpeg_simple_progression(&c);
  c.restart_in_rows = restart_rows;
  // Markers may be written only between jpeg_start_compress and the first scanline, and the JFIF
  // header is emitted first, so the EXIF block follows it.
  jpeg_start_compress(&c, TRUE);
  if (orientation) {
    ExifData* ed = exif_data_new();
    exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_MOTOROLA);
    ExifEntry* e = exif_entry_new();
    exif_content_add_entry(ed->ifd[EXIF_IFD_0], e);
    // The orientation entry is put into IFD 0 before it is initialised as an unsigned short, and
    // its value is set in the block's Motorola byte order.
    exif_entry_initialize(e, EXIF_TAG_ORIENTATION);
    exif_set_short(e->data, EXIF_BYTE_ORDER_MOTOROLA, static_cast<ExifShort>(orientation));
    // IFD 0 holds its own reference to the entry, so the local reference is dropped here.
    exif_entry_unref(e);
    unsigned char* data = nullptr;
    unsigned int size = 0;
    // exif_data_save_data allocates the serialised block with malloc, hence the std::free after
    // the marker is written.
    exif_data_save_data(ed, &data, &size);
    jpeg_write_marker(&c, JPEG_APP0 + 1, data, size);
    std::free(data);
    exif_data_unref(ed);
  }
  std::vector<unsigned char> row;
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    row.clear();
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &bgr[3 * (static_cast<std::size_t>(y) * width + x)];
      // A grey file takes the green channel as its grey value, which the reader tests rely on.
      if (grey)
        row.push_back(p[1]);
      else
        row.insert(row.end(), p, p + 3);
    }
    JSAMPROW rp = row.data();
    jpeg_write_scanlines(&c, &rp, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

/* write_pdf: the image uncompressed and the page's MediaBox sized so that
   the image's pixels are 1/dpi inch apart. */
void write_pdf(const std::string& path, const std::vector<PdfPage>& pages) {
  QPDF pdf;
  pdf.emptyPDF();
  for (const PdfPage& p : pages) {
    // Sizes are in points, 72 to the inch: 20 pixels at 72 dpi give 20 points, and 20 pixels at
    // 0.01 dpi give 144000 points, which is 2000 inches.
    const double w = p.width * 72.0 / p.dpi, h = p.height * 72.0 / p.dpi;
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, std::string(p.grey.begin(), p.grey.end()));
    image.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    image.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(p.width));
    image.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(p.height));
    image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    image.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    char draw[128];
    // The cm operator scales the image's unit square to the whole MediaBox; /Scan is the resource
    // name that pdf_claiming looks up.
    std::snprintf(draw, sizeof draw, "q %f 0 0 %f 0 0 cm /Scan Do Q", w, h);
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /Resources << /XObject << >> >> >>");
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Scan", image);
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, w, h)));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, draw));
    // Pages must be indirect objects; false appends the page after those already added.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  QPDFWriter w(pdf, path.c_str());
  w.write();
}

std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The whole file is read; a file that cannot be opened yields an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  // The file is created or truncated, then the bytes are written as they are.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testfiles
