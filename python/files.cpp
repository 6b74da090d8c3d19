// stavefix.read, page_count and write through the library's own (the
// command line's readers and writers); nothing is printed.
#include "python/files.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace py = pybind11;

[[noreturn]] void raise_status(stavefix::Status status, const std::string& message, int error_number,
                               const std::string& path) {
  using stavefix::Status;
  switch (status) {
    case Status::cannot_read:
    case Status::cannot_write:
      // OSError(errno, text, name) becomes the subclass for the errno.
      if (error_number != 0)
        PyErr_SetObject(PyExc_OSError, py::make_tuple(error_number, std::strerror(error_number), path).ptr());
      else
        PyErr_SetObject(PyExc_OSError, py::str(message).ptr());
      throw py::error_already_set();
    case Status::no_page:
      throw py::index_error(message);
    case Status::bad_image:
    case Status::bad_argument:
      throw py::value_error(message);
    case Status::no_memory:
      throw std::bad_alloc();
    default:
      throw std::runtime_error(message);
  }
}

namespace {

/// An Image as an H x W or H x W x 3 uint8 array, without a copy.
py::array array_of(stavefix::Image&& image) {
  auto* pixels = new std::vector<unsigned char>(std::move(image.pixels));
  py::capsule owner(pixels, [](void* p) { delete static_cast<std::vector<unsigned char>*>(p); });
  if (image.channels == 3) return py::array_t<std::uint8_t>({image.height, image.width, 3}, pixels->data(), owner);
  return py::array_t<std::uint8_t>({image.height, image.width}, pixels->data(), owner);
}

py::tuple read_page(const std::string& path, int page, double pdf_dpi) {
  stavefix::ReadResult r;
  {
    py::gil_scoped_release free;
    r = stavefix::read(path, page, pdf_dpi);
  }
  if (!r.ok()) raise_status(r.status, r.message, r.error_number, path);
  const double dpi = r.image.dpi;
  return py::make_tuple(array_of(std::move(r.image)), dpi);
}

int count_pages(const std::string& path) {
  stavefix::PageCountResult r;
  {
    py::gil_scoped_release free;
    r = stavefix::page_count(path);
  }
  if (!r.ok()) raise_status(r.status, r.message, r.error_number, path);
  return r.pages;
}

/// One array's pixels as a view: uint8, H x W or H x W x 2, 3 or 4, packed
/// pixels (a C-ordered copy is made otherwise).
py::array_t<std::uint8_t, py::array::c_style> pixels_of(const py::handle& h, const char* what) {
  if (!py::isinstance<py::array>(h))
    throw py::value_error(std::string(what) + ": expected a NumPy array of uint8 pixels, got " +
                          std::string(py::str(py::type::handle_of(h).attr("__name__"))));
  py::array a = py::reinterpret_borrow<py::array>(h);
  if (!a.dtype().is(py::dtype::of<std::uint8_t>()))
    throw py::value_error(std::string(what) + ": the array must be of dtype uint8, not " + std::string(py::str(a.dtype())));
  if (a.ndim() != 2 && !(a.ndim() == 3 && a.shape(2) >= 2 && a.shape(2) <= 4)) {
    std::string shape = "(";
    for (py::ssize_t i = 0; i < a.ndim(); ++i) shape.append(i ? ", " : "").append(std::to_string(a.shape(i)));
    shape.append(a.ndim() == 1 ? ",)" : ")");
    throw py::value_error(std::string(what) +
                          ": the array must be H x W (grey), H x W x 2 (grey, alpha), H x W x 3 (RGB) or "
                          "H x W x 4 (RGBA), not " + shape);
  }
  if (a.shape(0) < 1 || a.shape(1) < 1) throw py::value_error(std::string(what) + ": the array is empty");
  return py::array_t<std::uint8_t, py::array::c_style>::ensure(a);
}

/// The view of a packed array; a side past what an int holds stays too
/// large for the library to take, rather than wrapping round.
stavefix::ImageView view_of(const py::array_t<std::uint8_t, py::array::c_style>& a) {
  stavefix::ImageView v;
  v.pixels = a.data();
  v.height = static_cast<int>(std::min<py::ssize_t>(a.shape(0), 1 << 30));
  v.width = static_cast<int>(std::min<py::ssize_t>(a.shape(1), 1 << 30));
  v.channels = a.ndim() == 2 ? 1 : static_cast<int>(a.shape(2));
  v.stride = a.strides(0);
  return v;
}

void write_pages(const std::string& path, const py::object& pages, double dpi) {
  std::vector<py::array_t<std::uint8_t, py::array::c_style>> arrays;
  const bool many = py::isinstance<py::list>(pages) || py::isinstance<py::tuple>(pages);
  for (const py::handle h : many ? py::iterable(pages) : py::iterable(py::make_tuple(pages)))
    arrays.push_back(pixels_of(h, "write"));
  std::vector<stavefix::ImageView> views;
  for (const auto& a : arrays) views.push_back(view_of(a));
  stavefix::FileStatus r;
  {
    py::gil_scoped_release free;
    r = stavefix::write(path, views, dpi);
  }
  if (!r.ok()) raise_status(r.status, "write: " + r.message, r.error_number, path);
}

}  // namespace

void add_file_functions(py::module_& m) {
  m.def("read", &read_page, py::arg("path"), py::arg("page"), py::arg("dpi"));
  m.def("page_count", &count_pages, py::arg("path"));
  m.def("write", &write_pages, py::arg("path"), py::arg("pages"), py::arg("dpi"));
}
