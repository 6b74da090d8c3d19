// The stdio buffer of a page file read or written row by row: large, so that
// thousands of 4 KiB system calls become a few.
#pragma once

#include <cstddef>

namespace stavefix {

constexpr std::size_t IO_BUFFER = std::size_t{1} << 20;  // bytes

}  // namespace stavefix
