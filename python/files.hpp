// stavefix.read, stavefix.page_count and stavefix.write: the tool's readers
// and writers for Python, their messages turned into exceptions.
#pragma once

#include <pybind11/pybind11.h>

void add_file_functions(pybind11::module_& m);
