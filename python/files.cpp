// The tool's readers (BMP, PNG, TIFF, JPEG, PDF) and writers (BMP, PNG, TIFF,
// PDF) for Python. Their messages are collected while they work and become
// the exception's text; nothing is printed.
#include "python/files.hpp"

#include <pybind11/numpy.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "core/diagnostics.hpp"
#include "core/page.hpp"
#include "formats/page_source.hpp"
#include "formats/page_writer.hpp"

namespace py = pybind11;

namespace {

/// Collects the messages of the calling thread for the length of a scope.
struct Messages {
  std::string text;
  stavefix::DiagnosticScope scope{{&Messages::add, this}};
  static void add(void* self, const char* p, std::size_t n) {
    static_cast<Messages*>(self)->text.append(p, n);
  }
  /// The last line, without the progress text before it.
  std::string reason() const {
    const std::size_t end = text.find_last_not_of(" \n");
    if (end == std::string::npos) return "cannot be read";
    const std::size_t nl = text.rfind('\n', end);
    std::string line = text.substr(nl == std::string::npos ? 0 : nl + 1, end + 1 - (nl == std::string::npos ? 0 : nl + 1));
    const std::size_t dots = line.rfind("... ");
    return dots == std::string::npos ? line : line.substr(dots + 4);
  }
};

/// A decoded page (blue, green, red rows, or grey rows for channels 1) as an
/// H x W x 3 RGB array, or H x W when every pixel is grey.
py::array array_of(const unsigned char* bgr, std::size_t stride, int w, int h, int channels) {
  bool grey = true;
  if (channels == 1) {
    py::array_t<std::uint8_t> out({h, w});
    for (int y = 0; y < h; ++y)
      std::memcpy(out.mutable_data() + static_cast<std::size_t>(y) * w, bgr + static_cast<std::size_t>(y) * stride,
                  static_cast<std::size_t>(w));
    return out;
  }
  for (int y = 0; y < h && grey; ++y) {
    const unsigned char* p = bgr + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += 3)
      if (p[0] != p[1] || p[0] != p[2]) {
        grey = false;
        break;
      }
  }
  if (grey) {
    py::array_t<std::uint8_t> out({h, w});
    unsigned char* q = out.mutable_data();
    for (int y = 0; y < h; ++y) {
      const unsigned char* p = bgr + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < w; ++x) q[static_cast<std::size_t>(y) * w + x] = p[3 * x];
    }
    return out;
  }
  py::array_t<std::uint8_t> out({h, w, 3});
  unsigned char* q = out.mutable_data();
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = bgr + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < w; ++x, p += 3, q += 3) {
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  }
  return out;
}

stavefix::ReadOptions read_options(double dpi) {
  stavefix::ReadOptions o;
  o.max_side = stavefix::LINEPIX;
  o.pdf_dpi = dpi;
  return o;
}

int page_count(const std::string& path, double dpi) {
  Messages m;
  if (stavefix::sniff_file(path.c_str()) == stavefix::InFormat::bmp) return 1;
  std::unique_ptr<stavefix::PageSource> src;
  {
    py::gil_scoped_release free;
    src = stavefix::open_pages(path.c_str(), read_options(dpi));
  }
  if (!src) throw std::runtime_error(m.reason());
  return src->page_count();
}

/// (array, dpi) of page `page` (0-based): the pixels as the file holds them,
/// before the tone and trim that straighten() applies.
py::tuple read_page(const std::string& path, int page, double dpi) {
  Messages m;
  if (stavefix::sniff_file(path.c_str()) == stavefix::InFormat::bmp) {
    if (page != 0) throw py::index_error(path + " has no page " + std::to_string(page + 1));
    stavefix::Page pg;
    pg.threads = 1;
    int w = 0, h = 0;
    int status;
    {
      py::gil_scoped_release free;
      status = stavefix::decode_bmp(path.c_str(), pg, &w, &h, 0);
    }
    if (status != 0) throw std::runtime_error(m.reason());
    return py::make_tuple(array_of(pg.image.base, static_cast<std::size_t>(pg.image.stride), w, h, pg.image.channels),
                          stavefix::bmp_dpi(path.c_str()));
  }
  std::unique_ptr<stavefix::PageSource> src;
  stavefix::DecodedPage decoded;
  bool ok = false;
  {
    py::gil_scoped_release free;
    src = stavefix::open_pages(path.c_str(), read_options(dpi));
    if (src && page >= 0 && page < src->page_count()) ok = src->decode(page, &decoded);
  }
  if (!src) throw std::runtime_error(m.reason());
  if (page < 0 || page >= src->page_count())
    throw py::index_error(path + " has no page " + std::to_string(page + 1));
  if (!ok) throw std::runtime_error(m.reason());
  return py::make_tuple(array_of(decoded.bgr.data(),
                                 static_cast<std::size_t>(decoded.channels) * static_cast<std::size_t>(decoded.width),
                                 decoded.width, decoded.height, decoded.channels),
                        decoded.dpi);
}

/// One grey page or a list of them into path, in the format its extension
/// names (several pages: TIFF or PDF).
void write_pages(const std::string& path, const py::object& pages, double dpi) {
  std::vector<py::array_t<std::uint8_t, py::array::c_style>> arrays;
  const bool many = py::isinstance<py::list>(pages) || py::isinstance<py::tuple>(pages);
  for (const py::handle h : many ? py::iterable(pages) : py::iterable(py::make_tuple(pages))) {
    if (!py::isinstance<py::array>(h)) throw py::value_error("write: expected NumPy arrays of uint8 pixels");
    py::array a = py::reinterpret_borrow<py::array>(h);
    if (!a.dtype().is(py::dtype::of<std::uint8_t>()))
      throw py::value_error("write: the array must be of dtype uint8, not " + std::string(py::str(a.dtype())));
    if (a.ndim() != 2) throw py::value_error("write: the array must be H x W grey");
    if (a.shape(0) < 1 || a.shape(1) < 1) throw py::value_error("write: the array is empty");
    if (a.shape(0) > stavefix::LINEPIX || a.shape(1) > stavefix::LINEPIX)
      throw py::value_error("write: the page is too large (at most 12000 pixels a side)");
    arrays.push_back(py::array_t<std::uint8_t, py::array::c_style>::ensure(a));
  }
  if (arrays.empty()) throw py::value_error("write: no page to write");
  const stavefix::OutFormat f = stavefix::output_format(path);
  if (arrays.size() > 1 && !stavefix::holds_many_pages(f))
    throw py::value_error("write: several pages go into a .tif or .pdf file only");
  Messages m;
  bool ok;
  {
    py::gil_scoped_release free;
    std::unique_ptr<stavefix::PageWriter> writer = stavefix::make_page_writer(f, path);
    ok = writer != nullptr;
    for (const auto& a : arrays) {
      if (!ok) break;
      ok = writer->add_page({a.data(), static_cast<int>(a.shape(1)), static_cast<int>(a.shape(0)),
                             static_cast<std::size_t>(a.shape(1)), dpi});
    }
    ok = ok && writer->commit();
  }
  if (!ok) throw std::runtime_error(m.reason());
}

}  // namespace

void add_file_functions(py::module_& m) {
  m.def("read", &read_page, py::arg("path"), py::arg("page") = 0, py::arg("dpi") = 0.0,
        "read(path, page=0, dpi=0) -> (array, dpi)\n\n"
        "Page `page` (from 0) of a BMP, PNG, TIFF, JPEG or PDF file, as the file holds it:\n"
        "H x W uint8 when every pixel is grey, else H x W x 3 RGB. dpi: PDF rendering\n"
        "resolution (0: the page's scanned image, else 300). Returns the recorded dpi (0: none).");
  m.def("page_count", &page_count, py::arg("path"), py::arg("dpi") = 0.0,
        "page_count(path) -> number of pages of a file stavefix reads");
  m.def("write", &write_pages, py::arg("path"), py::arg("pages"), py::arg("dpi") = 0.0,
        "write(path, pages, dpi=0)\n\n"
        "An H x W uint8 grey array, or a list of them (.tif, .pdf), as BMP, PNG, TIFF or PDF\n"
        "by the extension, written atomically. dpi: the resolution to record (0: none).");
}
