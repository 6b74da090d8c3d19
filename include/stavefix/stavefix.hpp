// stavefix as a library: straightens the staves of a page of printed music
// held in memory. One Straightener keeps its storage from page to page (a
// series of pages allocates nothing once its largest page has been seen);
// each page's result depends on that page and its options only.
//
// Nothing here throws, writes to standard output or error, or reads
// standard input: failures come back as a status and a message, and the
// stages' messages land in the result's report. Calls on one Straightener
// from several threads are taken one at a time (each gets the bytes it would
// get alone); several Straighteners work at once on several threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#if defined(STAVEFIX_BUILDING)
#define STAVEFIX_API __attribute__((visibility("default")))
#else
#define STAVEFIX_API
#endif

namespace stavefix {

// 8-bit pixels, row 0 at the top: channels 1 (grey, 0 black), 2 (grey and
// alpha), 3 (red, green, blue in that order) or 4 (red, green, blue and
// alpha); alpha is flattened onto white paper, as the readers flatten a
// file's. stride: bytes from one row's start to the next's (negative for
// rows stored bottom up), at least width * channels.
struct ImageView {
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
  int channels = 1;
};

// What to keep of the page after it is straightened (the command line's --crop).
enum class CropTo { none, sheet, music };

// Every option is checked before any work: a value out of its range gives
// Status::bad_image and a message naming the option.
struct StraightenOptions {
  int threads = 0;          // 0: every core, else 1 .. 1024; the bytes are the same for any count
  bool tilt = false;        // add the corner shear below (the command line's tiltL tiltR)
  double tilt_left = 0.0;   // percent of the page width, -25 .. 25 (0 unless tilt is set)
  double tilt_right = 0.0;
  double dpi = 0.0;         // the page's resolution, for the report only (0: not known)
  bool curves = true;       // keep each stave's centre curve in the report
  bool colour = false;      // --colour: a page in colour comes back in colour (clean, crop too; not bw)
  bool clean = false;       // --clean: even white paper
  bool bw = false;          // --bw: black and white, cleaned first
  CropTo crop = CropTo::none;  // --crop
  bool show = false;        // also the --show picture of the staves found
  bool upright = false;     // stand stems and bar lines up (the command line's --upright)
};

enum class Status {
  ok,           // straightened (a page without staves comes back as it was, toned and trimmed)
  bad_image,    // the view or the options cannot be used (see message)
  no_memory,    // the page's storage could not be had
  failed,       // a stage could not go on with this page (see message)
  // The file functions below:
  cannot_read,  // the file is missing, cannot be read or is not a page stavefix reads
  no_page,      // the file has no page of the number asked for
  cannot_write, // the file cannot be written (nothing is left behind)
  bad_argument, // a path, page number or resolution cannot be used
};

// Seconds each step took.
struct StageSeconds {
  double read = 0, grey = 0, flatten = 0, detect = 0, field = 0, warp = 0, write = 0;
};

// One stave found, numbered from 1 at the top. before: how far its centre
// strayed from level on the page given (largest distance from its mean row,
// px); after_*: the same measured with a five-line comb on the output, over
// after_columns columns (NaN when no column could be measured).
struct StaveInfo {
  int number = 0;
  int left = 0, right = 0;  // first and last column of the page given
  double spacing = 0;       // line spacing, px
  double before = 0;
  int after_columns = 0;
  double after_max = 0, after_rms = 0;
  std::vector<double> centre;  // centre row in columns left..right (when curves is on)
};

struct STAVEFIX_API PageInfo {
  int width = 0, height = 0;  // of the output (the page given, trimmed of dark edges)
  double dpi = 0;
  std::string status;         // "ok", "no staves", "failed"
  std::vector<StaveInfo> staves;
  int staves_seen = 0;        // staves the page's vertical runs suggest
  double line_thickness = 0, line_spacing = 0;  // the page's measured scale, px
  int staves_left_as_read = 0;
  std::string messages;       // what the stages said (the command line's progress text)
  StageSeconds seconds;
  std::string json() const;   // this page as the command line's --report entry
};

struct StraightenResult {
  Status status = Status::ok;
  std::string message;        // why, when status is not ok
  int width = 0, height = 0;
  int channels = 1;           // 1 grey (0 black); 3 red, green, blue (colour asked, page in colour)
  std::vector<unsigned char> pixels;  // width * height * channels bytes, rows packed
  // With options.show: the page as given below a caption band, the staves
  // found drawn over it as --show draws them; red, green, blue, rows packed.
  int show_width = 0, show_height = 0;
  std::vector<unsigned char> show;
  PageInfo page;
  bool ok() const { return status == Status::ok; }
};

class STAVEFIX_API Straightener {
 public:
  Straightener();
  ~Straightener();
  Straightener(Straightener&&) noexcept;
  Straightener& operator=(Straightener&&) noexcept;
  Straightener(const Straightener&) = delete;
  Straightener& operator=(const Straightener&) = delete;

  // Straightens one page: the same bytes the command line writes for a file
  // that decodes to these pixels.
  StraightenResult straighten(const ImageView& image, const StraightenOptions& options = {});
  // The same into a result whose storage is reused.
  void straighten(const ImageView& image, const StraightenOptions& options, StraightenResult* into);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A picture the library owns: rows packed, row 0 at the top.
struct Image {
  int width = 0, height = 0;
  int channels = 1;                   // 1 grey (0 black); 3 red, green, blue
  double dpi = 0;                     // the resolution the file records (0: none)
  std::vector<unsigned char> pixels;  // width * height * channels bytes
  ImageView view() const {
    return {pixels.data(), width, height, static_cast<std::ptrdiff_t>(width) * channels, channels};
  }
};

// How a file function went. error_number: the errno of the system call that
// failed (opening the file, making or renaming the output), 0 when the
// file's contents or an argument are at fault.
struct FileStatus {
  Status status = Status::ok;
  std::string message;  // the reader's or writer's own message, as the command line prints it
  int error_number = 0;
  bool ok() const { return status == Status::ok; }
};

struct ReadResult : FileStatus {
  Image image;
};

struct PageCountResult : FileStatus {
  int pages = 0;
};

// Page `page` (from 0) of a BMP, PNG, TIFF, JPEG or PDF file (told by its
// contents), through the command line's readers: the pixels as the file
// holds them, before the tone and trim that straighten applies; grey when
// every pixel is grey (a grey file, or colour whose channels agree), else
// red, green, blue; alpha flattened onto white. pdf_dpi: the resolution a
// PDF page is rendered at: 0 for its scanned image's own (else 300), or 10 .. 2400.
STAVEFIX_API ReadResult read(const std::string& path, int page = 0, double pdf_dpi = 0);

// The number of pages of a file read() reads.
STAVEFIX_API PageCountResult page_count(const std::string& path);

// Writes pages (grey or red, green, blue; alpha flattened onto white) into
// path through the command line's writers, in the format its extension
// names (.bmp, .png, .tif, .tiff, .jpg, .jpeg, .pdf, any case; no extension:
// BMP), refusing any other extension as the command line does. Several pages
// go into a .tif or .pdf only. dpi: the resolution to record (0: none; a
// colour BMP records none, as the command line's 24-bit BMP). The
// file appears whole or not at all.
STAVEFIX_API FileStatus write(const std::string& path, const std::vector<ImageView>& pages, double dpi = 0);
STAVEFIX_API FileStatus write(const std::string& path, const ImageView& page, double dpi = 0);

// The library's version, "major.minor.patch".
STAVEFIX_API const char* version();

}  // namespace stavefix
