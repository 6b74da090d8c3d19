// crop_plane: a box of a plane moved to its top-left corner.
#include <cstring>

#include "document/document.hpp"

namespace stavefix {

/// Row by row from the top: a row's new place is never below its old one, so
/// memmove copies each before anything overwrites it.
void crop_plane(PlaneRows z, const Box& b) {
  const std::size_t bytes = static_cast<std::size_t>(b.width()) * sizeof(float);
  for (int y = 0; y < b.height(); ++y) std::memmove(z[y], z[b.y0 + y] + b.x0, bytes);
}

}  // namespace stavefix
