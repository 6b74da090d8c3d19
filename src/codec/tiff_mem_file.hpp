// A TIFF file held in memory for libtiff: the TIFF writer builds its file
// there, and the PDF code runs libtiff's fax codec on strips held there.
#pragma once

#include <tiffio.h>

#include <cstddef>
#include <vector>

namespace stavefix {

// The bytes libtiff reads and writes, its position, and libtiff's first
// error message (empty when none).
struct MemFile {
  std::vector<unsigned char> data;
  std::size_t pos = 0;
  char message[200] = "";
};

// libtiff on the memory file, mode "r" or "w" as TIFFOpen takes; errors are
// kept in file->message and warnings dropped. nullptr when libtiff refuses.
TIFF* open_mem_tiff(MemFile* file, const char* name, const char* mode);

}  // namespace stavefix
