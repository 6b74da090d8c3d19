// read, page_count and write: the command line's readers (chosen by the
// file's contents) and writers (chosen by the name's extension) for
// programs. A reader or writer says why it failed in one message; that
// message is collected for the call and handed back with a status, and the
// errno of a file that cannot be opened or made beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <stavefix/stavefix.hpp>

#include "api/check_view.hpp"
#include "api/view_pixels.hpp"
#include "bmp/bmp.hpp"
#include "core/diagnostics.hpp"
#include "core/page.hpp"
#include "formats/input_check.hpp"
#include "formats/output_check.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"

namespace stavefix {

namespace {

/// The messages the calling thread's reader or writer gives for the length
/// of a scope; each says why in one line.
struct Messages {
  std::string text;
  DiagnosticScope scope{{&Messages::add, this}};
  static void add(void* self, const char* p, std::size_t n) { static_cast<Messages*>(self)->text.append(p, n); }
  /// The message without its line end; `otherwise` when none was given.
  std::string said(const char* otherwise) const {
    const std::size_t end = text.find_last_not_of(" \n");
    return end == std::string::npos ? std::string(otherwise) : text.substr(0, end + 1);
  }
};

/// errno of opening path for reading, 0 when it opens as a file.
int open_error(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

template <class Result>
Result refused(Status status, std::string message, int error_number = 0) {
  Result r;
  r.status = status;
  r.message = std::move(message);
  r.error_number = error_number;
  return r;
}

/// The command line's --dpi range, or 0.
bool usable_pdf_dpi(double dpi) { return dpi == 0.0 || (dpi >= 10.0 && dpi <= 2400.0); }

ReadOptions read_options(double pdf_dpi) {
  ReadOptions o;
  o.max_side = LINEPIX;  // as the command line reads
  o.pdf_dpi = pdf_dpi;
  return o;
}

/// rows (blue, green, red, or grey for channels 1), stride bytes apart, into
/// image: grey when every pixel's channels agree, else red, green, blue.
void to_image(const unsigned char* rows, std::size_t stride, int w, int h, int channels, Image* image) {
  bool grey = channels == 1;
  if (!grey) {
    grey = true;
    for (int y = 0; y < h && grey; ++y) {
      const unsigned char* p = rows + stride * static_cast<std::size_t>(y);
      for (int x = 0; x < w; ++x, p += 3)
        if (p[0] != p[1] || p[0] != p[2]) {
          grey = false;
          break;
        }
    }
  }
  const std::size_t n = grey ? 1 : 3, row = n * static_cast<std::size_t>(w);
  image->width = w;
  image->height = h;
  image->channels = static_cast<int>(n);
  image->pixels.resize(row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = rows + stride * static_cast<std::size_t>(y);
    unsigned char* q = image->pixels.data() + row * static_cast<std::size_t>(y);
    if (channels == 1) {
      for (int x = 0; x < w; ++x) q[x] = p[x];
    } else if (grey) {
      for (int x = 0; x < w; ++x) q[x] = p[3 * x];
    } else {
      for (int x = 0; x < w; ++x, p += 3, q += 3) {
        q[0] = p[2];
        q[1] = p[1];
        q[2] = p[0];
      }
    }
  }
}

std::string no_page(const std::string& path, int page, int pages) {
  return path + " has no page " + std::to_string(page) + " (its " + std::to_string(pages) +
         (pages == 1 ? " page is" : " pages are") + " numbered from 0)";
}

ReadResult read_file(const std::string& path, int page, double pdf_dpi) {
  if (path.empty()) return refused<ReadResult>(Status::bad_argument, "no file name");
  if (page < 0) return refused<ReadResult>(Status::bad_argument, "page must be 0 or more, not " + std::to_string(page));
  if (!usable_pdf_dpi(pdf_dpi))
    return refused<ReadResult>(Status::bad_argument, "pdf_dpi must be 0 or from 10 to 2400");
  // A missing file, a folder, an empty file or one of no known format: the
  // tool's own message for it.
  if (const std::string why = input_problem(path); !why.empty())
    return refused<ReadResult>(Status::cannot_read, why, open_error(path));
  ReadResult r;
  Messages m;
  if (sniff_file(path.c_str()) == InFormat::bmp) {
    if (page != 0) return refused<ReadResult>(Status::no_page, no_page(path, page, 1));
    Page pg;
    pg.threads = 1;
    int w = 0, h = 0;
    if (decode_bmp(path.c_str(), pg, &w, &h, 0) != 0)
      return refused<ReadResult>(Status::cannot_read, m.said("cannot be read"), open_error(path));
    to_image(pg.image.base, static_cast<std::size_t>(pg.image.stride), w, h, pg.image.channels, &r.image);
    r.image.dpi = bmp_dpi(path.c_str());
    return r;
  }
  std::unique_ptr<PageSource> src = open_pages(path.c_str(), read_options(pdf_dpi));
  if (!src) return refused<ReadResult>(Status::cannot_read, m.said("cannot be read"), open_error(path));
  if (page >= src->page_count()) return refused<ReadResult>(Status::no_page, no_page(path, page, src->page_count()));
  DecodedPage decoded;
  if (!src->decode(page, &decoded))
    return refused<ReadResult>(Status::cannot_read, m.said("cannot be read"), open_error(path));
  to_image(decoded.bgr.data(), static_cast<std::size_t>(decoded.channels) * static_cast<std::size_t>(decoded.width),
           decoded.width, decoded.height, decoded.channels, &r.image);
  r.image.dpi = decoded.dpi;
  return r;
}

PageCountResult count_pages(const std::string& path) {
  if (path.empty()) return refused<PageCountResult>(Status::bad_argument, "no file name");
  if (const std::string why = input_problem(path); !why.empty())
    return refused<PageCountResult>(Status::cannot_read, why, open_error(path));
  PageCountResult r;
  Messages m;
  if (sniff_file(path.c_str()) == InFormat::bmp) {
    r.pages = 1;
    return r;
  }
  std::unique_ptr<PageSource> src = open_pages(path.c_str(), read_options(0));
  if (!src) return refused<PageCountResult>(Status::cannot_read, m.said("cannot be read"), open_error(path));
  r.pages = src->page_count();
  return r;
}

/// errno of making a file in path's folder, 0 when one can be made.
int make_error(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  return ::access(folder.c_str(), W_OK) == 0 ? 0 : errno;
}

FileStatus write_file(const std::string& path, const std::vector<ImageView>& pages, double dpi) {
  if (path.empty()) return refused<FileStatus>(Status::bad_argument, "no file name");
  OutFormat format;
  std::string ext;
  if (!output_format_of(path, &format, &ext))
    return refused<FileStatus>(Status::bad_argument, "Cannot write " + path + ": unknown output format \"" + ext +
                                                         "\" (use " + known_output_extensions() + ")");
  if (pages.empty()) return refused<FileStatus>(Status::bad_argument, "no page to write");
  if (pages.size() > 1 && !holds_many_pages(format))
    return refused<FileStatus>(Status::bad_argument, "several pages go into a .tif or .pdf file only");
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (std::string why = check_image(pages[i]); !why.empty())
      return refused<FileStatus>(Status::bad_image, "page " + std::to_string(i) + ": " + why);
  if (!(dpi >= 0.0) || !std::isfinite(dpi)) return refused<FileStatus>(Status::bad_argument, "dpi must be 0 or more");
  if (const std::string problem = output_folder_problem(path); !problem.empty())
    return refused<FileStatus>(Status::cannot_write, problem, make_error(path));
  Messages m;
  DecodedPage pixels;
  if (format == OutFormat::bmp) {
    view_pixels(pages[0], &pixels);
    if (pixels.channels == 3) {  // a 24-bit BMP, as the command line writes a colour page
      const PixelRows rows{pixels.bgr.data(), 3 * static_cast<std::ptrdiff_t>(pixels.width), 3};
      if (write_bmp(path.c_str(), rows, pixels.width, pixels.height, 0) != 0)
        return refused<FileStatus>(Status::cannot_write, m.said("cannot be written"), make_error(path));
      return {};
    }
  }
  std::unique_ptr<PageWriter> writer = make_page_writer(format, path);
  if (!writer) return refused<FileStatus>(Status::cannot_write, m.said("cannot be written"));
  for (const ImageView& view : pages) {
    view_pixels(view, &pixels);
    GreyPage page;
    page.pixels = pixels.bgr.data();
    page.width = pixels.width;
    page.height = pixels.height;
    page.stride = static_cast<std::size_t>(pixels.channels) * static_cast<std::size_t>(pixels.width);
    page.dpi = dpi;
    page.colour = pixels.channels == 3;
    if (!writer->add_page(page)) return refused<FileStatus>(Status::cannot_write, m.said("cannot be written"));
  }
  if (!writer->commit()) return refused<FileStatus>(Status::cannot_write, m.said("cannot be written"), make_error(path));
  return {};
}

/// Runs one of the above; memory running out comes back as a status.
template <class Result, class Call>
Result guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return refused<Result>(Status::no_memory, "cannot allocate memory");
  } catch (const std::exception& e) {
    return refused<Result>(Status::failed, e.what());
  }
}

}  // namespace

ReadResult read(const std::string& path, int page, double pdf_dpi) {
  return guarded<ReadResult>([&] { return read_file(path, page, pdf_dpi); });
}

PageCountResult page_count(const std::string& path) {
  return guarded<PageCountResult>([&] { return count_pages(path); });
}

FileStatus write(const std::string& path, const std::vector<ImageView>& pages, double dpi) {
  return guarded<FileStatus>([&] { return write_file(path, pages, dpi); });
}

FileStatus write(const std::string& path, const ImageView& page, double dpi) {
  return write(path, std::vector<ImageView>{page}, dpi);
}

}  // namespace stavefix
