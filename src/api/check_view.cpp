// check_view: the page's sides within the command line's limit, a layout
// whose rows do not overlap, and every option within the range the command
// line takes.
#include "api/check_view.hpp"

#include <cmath>
#include <cstdlib>

#include "core/page.hpp"
#include "pipeline/pipeline.hpp"

namespace stavefix {

namespace {

// The command line's --threads range.
constexpr int MAX_THREADS = 1024;

}  // namespace

// Checks run in a fixed order and the first reason found is returned, so a null view is reported
// before its channels, and its sizes before its stride; an empty string means every check passed.
std::string check_image(const ImageView& image) {
  if (image.pixels == nullptr) return "no pixels";
  if (image.channels < 1 || image.channels > 4)
    return "channels must be 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA), not " +
           std::to_string(image.channels);
  if (image.width < 1 || image.height < 1) {
    std::string m = "empty image (";
    m.append(std::to_string(image.width)).append(" x ").append(std::to_string(image.height)).append(")");
    return m;
  }
  if (image.width > LINEPIX || image.height > LINEPIX) {
    std::string m = "image too large: ";
    m.append(std::to_string(image.width)).append(" x ").append(std::to_string(image.height));
    m.append(" (at most ").append(std::to_string(LINEPIX)).append(" pixels a side)");
    return m;
  }
  // Computed in ptrdiff_t so that width times channels cannot overflow int; a row of 1000 RGB
  // pixels needs 3000 bytes. The magnitude is compared, so a stride of -3000, stepping back from
  // pixels row by row as view_pixels reads it, also passes.
  const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(image.width) * image.channels;
  if (std::llabs(image.stride) < row) {
    std::string m = "row stride ";
    m.append(std::to_string(image.stride)).append(" bytes is less than a row (");
    m.append(std::to_string(row)).append(" bytes)");
    return m;
  }
  return {};
}

std::string check_view(const ImageView& image, const StraightenOptions& options) {
  // The image is checked first, so an option's fault is reported only for a usable view.
  if (std::string why = check_image(image); !why.empty()) return why;
  if (options.threads < 0 || options.threads > MAX_THREADS)
    return "threads must be 0 (every core) to " + std::to_string(MAX_THREADS) + ", not " +
           std::to_string(options.threads);
  if (options.tilt) {
    for (const double t : {options.tilt_left, options.tilt_right})
      if (!(std::fabs(t) <= TILT_MAX)) return "tilts must be numbers from -25 to 25";
  } else if (options.tilt_left != 0.0 || options.tilt_right != 0.0) {
    return "tilt_left and tilt_right are used only with tilt set";
  }
  // The negated >= refuses NaN as well as negatives; isfinite refuses positive infinity.
  if (!(options.dpi >= 0.0) || !std::isfinite(options.dpi)) return "dpi must be 0 or more";
  if (options.crop != CropTo::none && options.crop != CropTo::sheet && options.crop != CropTo::music)
    return "crop must be none, sheet or music";
  if (options.colour && options.bw) return "colour does not go with bw: black and white has no colour";
  return {};
}

}  // namespace stavefix
