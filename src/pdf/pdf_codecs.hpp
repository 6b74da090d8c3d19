// The lossless encodings of a PDF's pages: grey rows through PNG's
// predictors and Flate, bilevel rows through CCITT G4; and for the reader
// the decoding of an image's stream from bytes: CCITT (libtiff's fax codec
// serves both ways), JBIG2 (jbig2dec), DCT (libjpeg) and JPX (openjpeg).
// Nothing here needs qpdf's headers.
#pragma once

#include <string>
#include <vector>

#include "codec/page_writer.hpp"

namespace stavefix {

// Each row prefixed by the PNG filter that makes it smallest (by the sum of
// its bytes taken as signed, libpng's choice), then Flate at the fast or the
// best setting, on `threads` threads (the same bytes for any count); for
// /DecodeParms << /Predictor 15 /Colors 1 /Columns W >>. False when zlib
// fails or memory runs out.
bool flate_png_rows(const GreyPage& page, bool best, int threads, std::string* out);

// The page as a CCITT G4 stream ending in the end-of-block code: what
// /CCITTFaxDecode with /K -1 /Columns W /Rows H reads back (0 for black).
// False, with libtiff's reason in message, when encoding fails.
bool encode_g4(const GreyPage& page, std::string* out, std::string* message);

// Decodes a CCITT fax stream of width x height pixels into packed rows,
// (width + 7) / 8 bytes each, 1 for black: k < 0 Group 4, k = 0 Group 3
// one-dimensional, k > 0 Group 3 two-dimensional, byte_align when each row
// (Group 4) or each end-of-line (Group 3) starts on a byte. False, with the
// reason in message, for a stream that does not decode to that many rows.
bool decode_ccitt(const std::string& data, int width, int height, int k, bool byte_align,
                  std::vector<unsigned char>* rows, std::string* message);

// Decodes a JBIG2 stream as a PDF embeds it (with the /JBIG2Globals
// stream's data, or empty) into packed rows, (width + 7) / 8 bytes each,
// 1 for black. False, with the reason in message, for a damaged stream or
// a page of another size.
bool decode_jbig2(const std::string& data, const std::string& globals, int width, int height,
                  std::vector<unsigned char>* rows, std::string* message);

// The size a DCT stream's own header gives; false when it has none.
bool dct_size(const std::string& data, int* width, int* height);

// A JPEG stream (a DCTDecode image) decoded to its components: 1 grey,
// 3 red, green, blue, or 4 CMYK as stored (Adobe's inverted form left as
// is). False (why in message) for a damaged or cut-short stream or one
// larger than max_side.
bool decode_dct(const std::string& data, int max_side, int* width, int* height, int* components,
                std::vector<unsigned char>* samples, std::string* message);

// A JPXDecode stream (JPEG 2000, a JP2 file or a bare codestream) decoded
// to 1, 3 or 4 components of 8 bits, as stored. False (why in message) for
// a damaged stream, one larger than max_side, subsampled components or YCC.
bool decode_jpx(const std::string& data, int max_side, int* width, int* height, int* components,
                std::vector<unsigned char>* samples, std::string* message);

}  // namespace stavefix
