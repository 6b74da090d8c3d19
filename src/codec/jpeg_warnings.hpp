// Which of libjpeg's warnings cost pixels: every one but a few. Include
// after jpeglib.h and jerror.h.
#pragma once

namespace stavefix {

/// Warnings that lose no pixel: a colour transform or JFIF revision libjpeg
/// does not know (it goes on with its default), an ICC profile never read.
/// Any other warning is damage libjpeg papered over with grey or skipped
/// data ("Corrupt JPEG data: 2 extraneous bytes before marker").
inline bool harmless_jpeg_warning(int code) {
  return code == JWRN_ADOBE_XFORM || code == JWRN_JFIF_MAJOR || code == JWRN_BOGUS_ICC;
}

}  // namespace stavefix
