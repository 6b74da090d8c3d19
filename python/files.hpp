// The compiled part of the Python package (stavefix._stavefix): the file
// functions, and the library's statuses as the exceptions Python users
// expect. Arguments come already checked and converted by stavefix/__init__.py.
#pragma once

#include <string>

#include <pybind11/pybind11.h>

#include <stavefix/stavefix.hpp>

// read, page_count and write.
void add_file_functions(pybind11::module_& m);

// Raises the exception for a status other than ok: OSError (its subclass for
// the errno, e.g. FileNotFoundError) for a file, ValueError for an argument,
// IndexError for a page the file lacks, MemoryError, else RuntimeError.
[[noreturn]] void raise_status(stavefix::Status status, const std::string& message, int error_number,
                               const std::string& path);
