// The zlib settings of every lossless writer that compresses with Flate
// (PNG, and the PDF's grey pages): one place says what fast and best mean.
#pragma once

#include <zlib.h>

namespace stavefix {

struct DeflateSettings {
  int level;
  int strategy;
};

// The settings a writer tries, keeping the smallest result. Fast: run-length
// matching on filtered rows (zlib ignores the level above 0 with Z_RLE); on
// a photographed or noisy scanned page it is both the fastest and the
// smallest (A4 photo: 0.3 s and 3.66 MB against 3.6 s and 3.98 MB at level
// 9). Best adds level 9 with every kind of match, which wins by some 17 %
// on clean pages with long repeats (generated or flattened paper).
struct DeflateCandidates {
  DeflateSettings settings[2];
  int count;
};

inline DeflateCandidates deflate_candidates(bool best) {
  return best ? DeflateCandidates{{{1, Z_RLE}, {9, Z_DEFAULT_STRATEGY}}, 2}
              : DeflateCandidates{{{1, Z_RLE}, {1, Z_RLE}}, 1};
}

}  // namespace stavefix
