// What both fuzz targets share: a private file that holds the fuzzed bytes,
// and standard input closed so that no diagnostic pause can block.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzing {

/* input_path: one file per fuzzing process, rewritten for every input; in
   memory where the machine has /dev/shm, since a disk write per input is slow. */
inline const std::string& input_path() {
  static const std::string p = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                               "/stavefix_fuzz_" + std::to_string(::getpid()) + ".bmp";
  return p;
}

/* store: writes the bytes to the input file; false if that fails. */
inline bool store(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(input_path().c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

/* close_stdin: every pause reads end of file at once. */
inline void close_stdin() {
  std::freopen("/dev/null", "rb", stdin);
}

}  // namespace fuzzing
