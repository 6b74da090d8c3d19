// Output files that are never left half-written: a regular file is written
// under a temporary name in its folder and renamed over the output at the end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "page/io_buffer.hpp"

namespace stavefix {

// An output being written. Destroying one that was not committed closes it
// and removes its temporary file, so an earlier output stays as it was.
struct OutFile {
  std::unique_ptr<char[]> buffer;  // the stream's buffer, large: rows are written one by one
  std::FILE* f = nullptr;
  std::string path;  // the name that receives the data (symlinks resolved)
  std::string temp;  // temporary name; empty when written directly
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();
};

// Opens path for writing like fopen(path, "wb") would appear to. A device or
// pipe (not a regular file) is written directly. On failure returns false
// with errno from the failed open.
bool open_output(const char* path, OutFile* out);

// Flushes and closes the file and puts it in place. False on any failure,
// after which no temporary file remains.
bool commit_output(OutFile* out);

}  // namespace stavefix
