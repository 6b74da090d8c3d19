// Output files that appear whole or not at all: a regular file is written
// as an unnamed file in its folder (O_TMPFILE) and given its name at the end,
// so that a run killed at any moment leaves nothing behind; where the file
// system has no unnamed files, under a hidden temporary name that is removed
// on failure and, in the tool, on SIGINT, SIGTERM and SIGHUP.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "page_file/io_buffer.hpp"

namespace stavefix {

// An output being written. Destroying one that was not committed closes it
// and removes its temporary file, so an earlier output stays as it was.
struct OutFile {
  std::unique_ptr<char[]> buffer;  // the stream's buffer, large: rows are written one by one
  std::FILE* f = nullptr;
  std::string path;  // the name that receives the data (symlinks resolved)
  std::string temp;  // temporary name; empty when unnamed or written directly
  bool unnamed = false;  // an O_TMPFILE file, named only at commit
  int slot = -1;     // the temporary name's place in the removal list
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

// Removes every temporary output file that has a name now. Safe to call from
// a signal handler (it only unlinks); the tool calls it on SIGINT, SIGTERM
// and SIGHUP before it ends as the signal would have ended it.
void remove_temporary_outputs();

}  // namespace stavefix
