// The refusals of a page and of the options handed to the library, before
// anything is sized.
#pragma once

#include <string>

#include <stavefix/stavefix.hpp>

namespace stavefix {

// Empty when the view can be used, else why not.
std::string check_image(const ImageView& image);

// Empty when the view and every option can be used, else why not.
std::string check_view(const ImageView& image, const StraightenOptions& options);

}  // namespace stavefix
