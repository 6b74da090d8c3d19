// The compiled part of the Python package, stavefix._stavefix: straighten
// takes a NumPy array of 8-bit grey, grey and alpha, RGB or RGBA pixels and
// returns the straightened array and a report (a dict of plain Python values,
// as json.dumps takes it); the GIL is released while the page is worked on,
// so several Python threads straighten several pages at once. Its arguments
// come checked and converted by stavefix/__init__.py; the library checks
// their values. Nothing is printed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <mutex>
#include <string>

#include <stavefix/stavefix.hpp>

#include "python/files.hpp"

namespace py = pybind11;

namespace {

/// The array as a view: a uint8 array of H x W or H x W x 2, 3 or 4. Pixels
/// of a row must lie packed (a copy is made otherwise); rows may lie anywhere.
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
    throw py::value_error("straighten: the array must be of dtype uint8, not " + std::string(py::str(a.dtype())));
  const bool grey = a.ndim() == 2, pixels = a.ndim() == 3 && a.shape(2) >= 2 && a.shape(2) <= 4;
  if (!grey && !pixels) {
    std::string shape = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) shape.append(i ? ", " : "").append(std::to_string(a.shape(i)));
    shape.append(a.ndim() == 1 ? ",)" : ")");
    throw py::value_error(
        "straighten: the array must be H x W (grey), H x W x 2 (grey, alpha), H x W x 3 (RGB) or H x W x 4 "
        "(RGBA), not " + shape);
  }
  const py::ssize_t h = a.shape(0), w = a.shape(1);
  if (h < 1 || w < 1) throw py::value_error("straighten: the array is empty");
  if (h > 12000 || w > 12000)
    throw py::value_error("straighten: the page is too large (" + std::to_string(w) + " x " + std::to_string(h) +
                          "; at most 12000 pixels a side)");
  const int ch = grey ? 1 : static_cast<int>(a.shape(2));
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

/// The options as the library takes them; crop "" is none.
stavefix::StraightenOptions options_of(const py::dict& o) {
  stavefix::StraightenOptions s;
  s.threads = o["threads"].cast<int>();
  s.tilt = !o["tilts"].is_none();
  if (s.tilt) {
    const py::tuple t = o["tilts"].cast<py::tuple>();
    s.tilt_left = t[0].cast<double>();
    s.tilt_right = t[1].cast<double>();
  }
  s.dpi = o["dpi"].cast<double>();
  s.colour = o["colour"].cast<bool>();
  s.clean = o["clean"].cast<bool>();
  s.bw = o["bw"].cast<bool>();
  s.upright = o["upright"].cast<bool>();
  if (!o["crop"].is_none()) {
    const std::string to = o["crop"].cast<std::string>();
    if (to == "sheet") s.crop = stavefix::CropTo::sheet;
    else if (to == "music") s.crop = stavefix::CropTo::music;
    else throw py::value_error("straighten: crop must be None, 'sheet' or 'music', not '" + to + "'");
  }
  return s;
}

/// A measure that may be NaN (no column measured) as None, as the command
/// line's report writes null.
py::object number(double v) { return std::isfinite(v) ? py::object(py::float_(v)) : py::object(py::none()); }

py::dict report_of(const stavefix::PageInfo& page) {
  py::list staves;
  for (const stavefix::StaveInfo& s : page.staves) {
    py::dict d;
    d["number"] = s.number;
    d["left"] = s.left;
    d["right"] = s.right;
    d["spacing"] = number(s.spacing);
    d["before"] = number(s.before);
    d["after_columns"] = s.after_columns;
    d["after_max"] = number(s.after_max);
    d["after_rms"] = number(s.after_rms);
    py::list centre;
    for (const double c : s.centre) centre.append(number(c));
    d["centre"] = centre;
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
  r["line_thickness"] = number(page.line_thickness);
  r["line_spacing"] = number(page.line_spacing);
  r["staves_left_as_read"] = page.staves_left_as_read;
  r["messages"] = page.messages;
  r["seconds"] = seconds;
  return r;
}

/// The result's pixels handed to NumPy without a copy.
py::tuple result_of(stavefix::StraightenResult& r) {
  if (!r.ok()) raise_status(r.status, "straighten: " + r.message, 0, "");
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
  py::tuple straighten(const py::object& array, const py::dict& options) {
    const Input in = input_of(array);
    const stavefix::StraightenOptions o = options_of(options);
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

}  // namespace

PYBIND11_MODULE(_stavefix, m) {
  m.doc() = "The compiled part of stavefix; use the stavefix package.";
  m.attr("__version__") = stavefix::version();
  py::class_<PyStraightener>(m, "Straightener")
      .def(py::init<>())
      .def("straighten", &PyStraightener::straighten, py::arg("array"), py::arg("options"));
  add_file_functions(m);
}
