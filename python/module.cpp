// The Python module: `import stavefix`. straighten() takes a NumPy array of
// 8-bit grey or RGB pixels and returns the straightened grey array and a
// report (a dict); the GIL is released while the page is worked on, so
// several Python threads straighten several pages at once. Bad arrays raise
// ValueError before any work; nothing is printed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <mutex>
#include <string>

#include <stavefix/stavefix.hpp>

#include "python/files.hpp"

namespace py = pybind11;

namespace {

/// The array as a view: a uint8 array of H x W or H x W x 3. Pixels of a row
/// must lie packed (a copy is made otherwise); rows may lie anywhere.
struct Input {
  py::array array;  // keeps the pixels alive while the GIL is released
  stavefix::ImageView view;
};

Input input_of(const py::handle& obj) {
  if (!py::isinstance<py::array>(obj))
    throw py::value_error("straighten: expected a NumPy array of uint8 pixels, got " +
                          std::string(py::str(py::type::handle_of(obj).attr("__name__"))));
  py::array a = py::reinterpret_borrow<py::array>(obj);
  if (!a.dtype().is(py::dtype::of<std::uint8_t>()))
    throw py::value_error("straighten: the array must be of dtype uint8, not " +
                          std::string(py::str(a.dtype())));
  const bool grey = a.ndim() == 2, rgb = a.ndim() == 3 && a.shape(2) == 3;
  if (!grey && !rgb) {
    std::string shape = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) shape.append(i ? ", " : "").append(std::to_string(a.shape(i)));
    shape.append(a.ndim() == 1 ? ",)" : ")");
    throw py::value_error("straighten: the array must be H x W (grey) or H x W x 3 (RGB), not " + shape);
  }
  const py::ssize_t h = a.shape(0), w = a.shape(1);
  if (h < 1 || w < 1) throw py::value_error("straighten: the array is empty");
  if (h > 12000 || w > 12000)
    throw py::value_error("straighten: the page is too large (" + std::to_string(w) + " x " +
                          std::to_string(h) + "; at most 12000 pixels a side)");
  const int ch = grey ? 1 : 3;
  const bool packed = a.strides(1) == ch && (grey || a.strides(2) == 1);
  if (!packed) a = py::array_t<std::uint8_t, py::array::c_style>::ensure(a);
  if (!a) throw py::value_error("straighten: the array cannot be read as packed rows");
  Input in{a, {}};
  in.view.pixels = static_cast<const unsigned char*>(a.data());
  in.view.width = static_cast<int>(w);
  in.view.height = static_cast<int>(h);
  in.view.stride = a.strides(0);
  in.view.channels = ch;
  return in;
}

// The output options, as the command line names them.
struct Looks {
  bool colour = false, clean = false, bw = false, upright = false;
  py::object crop;  // None, "sheet" or "music"
};

stavefix::StraightenOptions options_of(int threads, const py::object& tilts, double dpi, const Looks& looks) {
  stavefix::StraightenOptions o;
  if (threads < 0) throw py::value_error("straighten: threads must be 0 (every core) or more");
  o.threads = threads;
  o.dpi = dpi;
  if (!tilts.is_none()) {
    const auto pair = tilts.cast<std::pair<double, double>>();
    o.tilt = true;
    o.tilt_left = pair.first;
    o.tilt_right = pair.second;
  }
  o.colour = looks.colour;
  o.clean = looks.clean;
  o.bw = looks.bw;
  o.upright = looks.upright;
  if (!looks.crop.is_none()) {
    const std::string to = looks.crop.cast<std::string>();
    if (to == "sheet") o.crop = stavefix::CropTo::sheet;
    else if (to == "music") o.crop = stavefix::CropTo::music;
    else throw py::value_error("straighten: crop must be None, 'sheet' or 'music', not '" + to + "'");
  }
  return o;
}

py::dict report_of(stavefix::PageInfo& page) {
  py::list staves;
  for (stavefix::StaveInfo& s : page.staves) {
    py::dict d;
    d["number"] = s.number;
    d["left"] = s.left;
    d["right"] = s.right;
    d["spacing"] = s.spacing;
    d["before"] = s.before;
    d["after_columns"] = s.after_columns;
    d["after_max"] = s.after_max;
    d["after_rms"] = s.after_rms;
    d["centre"] = py::array_t<double>(static_cast<py::ssize_t>(s.centre.size()), s.centre.data());
    staves.append(d);
  }
  py::dict seconds;
  const stavefix::StageSeconds& t = page.seconds;
  seconds["read"] = t.read;
  seconds["grey"] = t.grey;
  seconds["flatten"] = t.flatten;
  seconds["detect"] = t.detect;
  seconds["field"] = t.field;
  seconds["warp"] = t.warp;
  seconds["write"] = t.write;
  py::dict r;
  r["width"] = page.width;
  r["height"] = page.height;
  r["dpi"] = page.dpi;
  r["status"] = page.status;
  r["staves"] = staves;
  r["staves_seen"] = page.staves_seen;
  r["line_thickness"] = page.line_thickness;
  r["line_spacing"] = page.line_spacing;
  r["staves_left_as_read"] = page.staves_left_as_read;
  r["messages"] = page.messages;
  r["seconds"] = seconds;
  return r;
}

/// The result's pixels handed to NumPy without a copy.
py::tuple result_of(stavefix::StraightenResult& r) {
  if (r.status == stavefix::Status::bad_image) throw py::value_error("straighten: " + r.message);
  if (r.status == stavefix::Status::no_memory) throw std::bad_alloc();
  if (r.status != stavefix::Status::ok) throw std::runtime_error("straighten: " + r.message);
  auto* pixels = new std::vector<unsigned char>(std::move(r.pixels));
  py::capsule owner(pixels, [](void* p) { delete static_cast<std::vector<unsigned char>*>(p); });
  if (r.channels == 3) {
    py::array_t<std::uint8_t> rgb({r.height, r.width, 3}, pixels->data(), owner);
    return py::make_tuple(rgb, report_of(r.page));
  }
  py::array_t<std::uint8_t> out({r.height, r.width}, pixels->data(), owner);
  return py::make_tuple(out, report_of(r.page));
}

/// A Straightener for Python: keeps its storage from page to page; one page
/// at a time (calls from several threads wait their turn, without the GIL).
class PyStraightener {
 public:
  py::tuple straighten(const py::object& array, int threads, const py::object& tilts, double dpi, bool colour,
                       bool clean, bool bw, const py::object& crop, bool upright) {
    const Input in = input_of(array);
    const stavefix::StraightenOptions o =
        options_of(threads, tilts, dpi, Looks{colour, clean, bw, upright, crop});
    stavefix::StraightenResult r;
    {
      py::gil_scoped_release free;
      const std::lock_guard<std::mutex> hold(lock_);
      s_.straighten(in.view, o, &r);
    }
    return result_of(r);
  }

 private:
  std::mutex lock_;  // one page at a time through s_
  stavefix::Straightener s_;
};

/// straighten: one page through a Straightener of its own.
py::tuple straighten(const py::object& array, int threads, const py::object& tilts, double dpi, bool colour,
                     bool clean, bool bw, const py::object& crop, bool upright) {
  PyStraightener s;
  return s.straighten(array, threads, tilts, dpi, colour, clean, bw, crop, upright);
}

}  // namespace

PYBIND11_MODULE(stavefix, m) {
  m.doc() = "Straightens the staves of scanned pages of printed music.";
  m.attr("__version__") = stavefix::version();
  m.def("straighten", &straighten, py::arg("array"), py::arg("threads") = 0,
        py::arg("tilts") = py::none(), py::arg("dpi") = 0.0, py::arg("colour") = false,
        py::arg("clean") = false, py::arg("bw") = false, py::arg("crop") = py::none(),
        py::arg("upright") = false,
        "straighten(array, threads=0, tilts=None, dpi=0, colour=False, clean=False, bw=False,\n"
        "           crop=None, upright=False) -> (straightened, report)\n\n"
        "array: H x W uint8 grey or H x W x 3 uint8 RGB, any strides. tilts: (left, right)\n"
        "percent, -25 to 25. colour, clean, bw, crop ('sheet' or 'music') and upright are the\n"
        "command line's --colour, --clean, --bw, --crop and --upright. Returns the straightened\n"
        "page as an H' x W' uint8 grey array (H' x W' x 3 RGB with colour, for a page in colour;\n"
        "the page trimmed of dark edges, as the command line writes it) and a dict.");
  py::class_<PyStraightener>(m, "Straightener",
                             "Straightens page after page, keeping its storage between them.")
      .def(py::init<>())
      .def("straighten", &PyStraightener::straighten, py::arg("array"), py::arg("threads") = 0,
           py::arg("tilts") = py::none(), py::arg("dpi") = 0.0, py::arg("colour") = false,
           py::arg("clean") = false, py::arg("bw") = false, py::arg("crop") = py::none(),
           py::arg("upright") = false);
  add_file_functions(m);
}
