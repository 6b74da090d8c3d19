// Single-file mode with every input and output format: the page loop, the
// reader chosen by content, the writer by extension, and page numbering.
#include "driver/single_mode.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "bmp/bmp.hpp"
#include "bmp/writer_common.hpp"
#include "core/brightness.hpp"
#include "core/diagnostics.hpp"
#include "core/luma.hpp"
#include "core/page.hpp"
#include "core/parallel.hpp"
#include "document/document.hpp"
#include "pipeline/colour.hpp"
#include "formats/output_check.hpp"
#include "driver/page_pick.hpp"
#include "driver/series.hpp"
#include "pipeline/show.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

/// Text a stage wrote while its page's messages were held back. Parallel
/// stages may write from several threads, hence the lock.
struct HeldText {
  std::mutex lock;
  std::string text;
};

/// A route's writer that keeps the text in the HeldText it is given.
void hold_text(void* context, const char* text, std::size_t n) {
  auto* held = static_cast<HeldText*>(context);
  const std::lock_guard<std::mutex> guard(held->lock);
  held->text.append(text, n);
}

/// The route into held.
DiagnosticRoute route_to(HeldText& held) { return DiagnosticRoute{hold_text, &held}; }

/// The pages of a source, each decoded on a thread of its own while the page
/// before it is straightened (when `ahead`), else when asked for. One page at
/// a time is decoded ahead, so memory grows by one decoded page; its messages
/// come out when the page is taken, where the decode would have printed them.
/// The page taken and the one decoded ahead trade places, so the two
/// pictures' memory serves the whole run. Decodes take their codec buffers
/// from one scratch: a page is decoded now only once the decode ahead is over.
class DecodeAhead {
 public:
  DecodeAhead(PageSource* src, bool ahead, ReadScratch* scratch) : src_(*src), ahead_(ahead), scratch_(*scratch) {}
  ~DecodeAhead() { wait(); }
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  /// The source's pages.
  int page_count() const { return src_.page_count(); }

  /// Starts decoding page k when there is such a page.
  void start(int k) {
    wait();
    if (!ahead_ || k >= src_.page_count()) return;
    next_ = k;
    held_.text.clear();
    thread_ = std::thread([this, k] {
      const DiagnosticScope scope(route_to(held_));
      try {
        ok_ = src_.decode(k, &page_, scratch_);
      } catch (...) {
        error_ = std::current_exception();
      }
    });
  }

  /// Page k: the one decoded ahead, else decoded now.
  bool take(int k, DecodedPage* page) {
    if (next_ != k || !thread_.joinable()) {
      wait();
      return src_.decode(k, page, scratch_);
    }
    thread_.join();
    next_ = -1;
    diag_text(held_.text.data(), held_.text.size());
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    std::swap(*page, page_);
    page_.clear();
    return ok_;
  }

 private:
  /// Ends the decode ahead, if any, and drops what it decoded.
  void wait() {
    if (thread_.joinable()) thread_.join();
    next_ = -1;
    error_ = nullptr;
    page_.clear();
  }

  PageSource& src_;
  bool ahead_;
  ReadScratch& scratch_;
  std::thread thread_;
  int next_ = -1;
  HeldText held_;
  DecodedPage page_;
  bool ok_ = false;
  std::exception_ptr error_;
};

/// What a page read tells its later steps: its size after the trim, the
/// resolution its file records (0: none), whether its pixels are a JPEG's,
/// and whether the file stores it one bit a pixel.
struct PageRead {
  int W = 0, H = 0;
  double dpi = 0.0;
  bool from_jpeg = false;
  bool one_bit = false;
};

/// Reads page k of a decoded source into the pixel buffer with the BMP
/// reader's tone and trim, with a progress line like read_bmp's (and how a
/// PDF page was read: its own scanned image, or rendered), into *read. -1
/// when the page cannot be read. With `keep` the decoded picture's memory
/// stays in the page record for the next page; else it is freed here, for
/// the page's own stages and writer.
int read_page(Page& pg, DecodeAhead& src, const std::string& input, InFormat format, int k, bool keep,
              PageRead* read) {
  if (src.page_count() > 1)
    diag("Read: %s page %d of %d ... ", input.c_str(), k + 1, src.page_count());
  // The picture's memory is the page record's, handed on from page to page.
  DecodedPage page;
  std::vector<unsigned char>& picture = pg.codec.read.picture;
  page.bgr.swap(picture);
  struct GiveBack {
    std::vector<unsigned char>& to;
    DecodedPage& page;
    bool keep;
    ~GiveBack() {
      if (keep) to.swap(page.bgr);
    }
  } give_back{picture, page, keep};
  try {
    if (!src.take(k, &page)) return -1;
  } catch (const std::bad_alloc&) {  // decoded ahead on another thread, or now
    diag("Cannot allocate memory for %s page %d\n", input.c_str(), k + 1);
    return -1;
  }
  diag(" Image size (%d x %d), %s ", page.width, page.height, format_name(format));
  if (page.how != nullptr) diag("(%s) ", page.how);
  if (!page.note.empty()) diag("(%s) ", page.note.c_str());
  read->dpi = page.dpi;
  read->from_jpeg = page.from_jpeg;
  read->one_bit = page.one_bit;
  if (!size_pixels(pg, page.width, page.height, page.channels)) {
    diag("Cannot allocate image memory\n");
    return -1;
  }
  return load_decoded_page(page, pg.image.base, static_cast<std::size_t>(pg.image.stride), 0, &read->W,
                           &read->H, pg.threads);
}

/// How a page goes to its writer: its size and resolution, in colour or
/// grey, from the warped plane or as read, black and white or not, and the
/// paper a cropped page stays on.
struct PageLook {
  int W = 0, H = 0;
  double dpi = 0.0;
  bool colour = false;
  bool warped = false;
  bool bilevel = false;
  Sheet sheet;
};

/// The straightened page as the writer takes it, with begin_write's checks
/// and progress: in colour when asked (the pixel buffer's rows, copied with
/// `copy` so that the buffer may take the next page while this one is
/// encoded); else grey, from the warped plane when look.warped (the bytes
/// write_bmp_plane stores, without the pixel buffer in between), or from the
/// pixel buffer as read (a grey picture's bytes as they are: the grey of
/// three equal bytes is that byte). The bytes live in pg.out_store.
bool prepare_page(Page& pg, const std::string& label, const PageLook& look, bool copy, GreyPage* out) {
  const int W = look.W, H = look.H;
  const double dpi = look.dpi;
  const bool colour = look.colour, warped = look.warped;
  int w = W, h = H;
  if (warped && !colour) {
    if (!write_size_ok(W, H, pg.zo.base)) return false;
    diag("Write: %s ... ", label.c_str());
  } else if (begin_write(label.c_str(), pg.image, W, H, 0, &w, &h) != 0) {
    return false;
  }
  const auto stride = static_cast<std::size_t>(pg.image.stride);
  const std::size_t row = (colour ? 3 : 1) * static_cast<std::size_t>(w);
  if ((copy || !colour) && !pg.out_store.reserve(row * static_cast<std::size_t>(h))) {
    diag("Cannot allocate image memory\n");
    return false;
  }
  unsigned char* bytes = pg.out_store.data();
  if (colour) {
    *out = GreyPage{pg.image.base, w, h, stride, dpi};
    if (copy) {
      for (int y = 0; y < h; ++y) std::copy_n(pg.image[y], row, bytes + row * static_cast<std::size_t>(y));
      *out = GreyPage{bytes, w, h, row, dpi};
    }
    out->colour = true;
    out->sheet = look.sheet;
    return true;
  }
  parallel_for(pg.threads, 0, h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      unsigned char* dst = bytes + row * static_cast<std::size_t>(y);
      if (warped) brightness_row(pg.zo[y], dst, w);
      else if (pg.image.channels == 1) std::copy_n(pg.image[y], w, dst);
      else
        for (int x = 0; x < w; ++x) dst[x] = grey_of_bgr(pg.image[y] + 3 * static_cast<std::size_t>(x));
    }
  }, 16);
  *out = GreyPage{bytes, w, h, row, dpi};
  out->bilevel = look.bilevel;  // black and white only: 1-bit PNG, G4 TIFF and PDF
  out->sheet = look.sheet;
  return true;
}

/// A prepared page into the writer; a one-page writer is committed here.
bool encode_page(PageWriter& writer, const GreyPage& page, bool commit) {
  if (!writer.add_page(page)) return false;
  if (commit && !writer.commit()) return false;
  diag("OK\n");
  return true;
}

/// prepare_page and encode_page at once.
bool write_page(Page& pg, PageWriter& writer, const std::string& label, const PageLook& look, bool commit) {
  GreyPage page;
  return prepare_page(pg, label, look, false, &page) && encode_page(writer, page, commit);
}

/// A page handed to its writer on a thread of its own while the next page is
/// read and straightened. Its messages, and the next page's, are held until
/// it is done, so that each page's progress line comes out whole and in order.
struct WriteBehind {
  std::thread thread;
  std::unique_ptr<HeldText> held;  // the page's messages so far, the writer's after them
  std::unique_ptr<PageWriter> own;  // a numbered output's writer
  GreyPage page;  // its bytes in the page record's out_store
  int k = 0;
  bool straight = false;
  bool ok = false;
  std::exception_ptr error;

  WriteBehind() = default;
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;
  ~WriteBehind() {
    if (thread.joinable()) thread.join();
  }
};

/// Writes held text to `route`.
void emit(const HeldText& held, DiagnosticRoute route) {
  const DiagnosticScope scope(route);
  diag_text(held.text.data(), held.text.size());
}

}  // namespace

/// numbered_name with enough digits for the page count.
std::string page_output_name(const std::string& output, long k, int pages) {
  return numbered_name(output, k, counter_width(pages));
}

/// straighten: the pipeline on the page read, into pg.zo; false when a stage
/// could not go on (its message is out) or memory ran out. The pixel buffer
/// still holds the page as read either way.
bool straighten(Page& pg, Detection& det, int W, int H, const Tilts& tilts, const std::string& input,
                StageTimes* times) {
  try {
    return straighten_planes(pg, det, W, H, tilts, times).run == PageRun::done;
  } catch (const std::bad_alloc&) {
    diag("Cannot allocate memory for %s\n", input.c_str());
  }
  return false;
}

/// --colour: the page's channels through its field and the document steps
/// (--clean, --crop) into the pixel buffer; *W, *H and *kept as finish_page
/// gives them. False (the page fails, W and H as they were) when the warp
/// cannot go on or memory runs out.
bool straighten_colour(Page& pg, const DocumentOptions& options, int* W, int* H, Box* kept,
                       const std::string& input) {
  int w = *W, h = *H;
  try {
    if (warp_colour(pg, options, &w, &h, kept).ended()) return false;
  } catch (const std::bad_alloc&) {
    diag("Cannot allocate memory for %s\n", input.c_str());
    return false;
  }
  *W = w;
  *H = h;
  return true;
}

/// The document steps (--clean, --bw, --crop) on the straightened page;
/// false (the page fails, W and H as they were) when memory runs out.
bool finish_page(Page& pg, const DocumentOptions& options, int* W, int* H, Box* kept, const std::string& input) {
  int w = *W, h = *H;
  try {
    finish_document(pg, options, &w, &h, kept);
  } catch (const std::bad_alloc&) {
    diag("Cannot allocate memory for %s\n", input.c_str());
    return false;
  }
  *W = w;
  *H = h;
  return true;
}

/// --show's picture; false when it cannot be written or memory runs out.
bool show_page(const std::string& name, ShowPage& before, const Page& pg, double dpi, const std::string& input) {
  try {
    return write_show(name, before, pg, dpi);
  } catch (const std::bad_alloc&) {
    diag("Cannot allocate memory for the picture of %s\n", input.c_str());
  }
  return false;
}

/// A page where no stave was found is written unchanged, and one where far
/// fewer staves were found than its lines suggest is doubtful: the progress
/// line (with the measured scale) and the run's summary say so, so that a
/// batch can find them.
void note_staves(const StaveList& pg, const std::string& name, RunTally& tally) {
  if (pg.stave_count > 0) {
    if (few_staves(pg)) tally.few_staves.push_back(name);  // the detect line says it
    return;
  }
  if (pg.line_spacing > 0.0)
    diag("(no stave found: page left as it is; line %.1f px, spacing %.1f px) ",
                 pg.line_thickness, pg.line_spacing);
  else
    diag("(no stave found: page left as it is) ");
  tally.no_staves.push_back(name);
}

/// ", 2 with few staves found (a.png, b.png)": the names when there are a few.
void print_pages(const char* what, const std::vector<std::string>& names) {
  diag(", %zu %s", names.size(), what);
  if (names.empty() || names.size() > 10) return;
  diag(" (");
  for (std::size_t i = 0; i < names.size(); ++i)
    diag("%s%s", i ? ", " : "", names[i].c_str());
  diag(")");
}

namespace {

/// Opens a non-BMP input as a source of pages (only the page asked for, when
/// one is), with its progress line; null, counted as a failed page, when it
/// cannot be read or has no such page.
std::unique_ptr<PageSource> open_source(const std::string& input, const RunSettings& settings, RunTally& tally) {
  ReadOptions options;
  options.max_side = LINEPIX;
  options.pdf_dpi = settings.dpi;
  diag("Read: %s ... ", input.c_str());
  std::unique_ptr<PageSource> src = open_pages(input.c_str(), options);
  if (src && settings.only_page > src->page_count()) {
    diag("%s has no page %d (it has %d)\n", input.c_str(), settings.only_page, src->page_count());
    src.reset();
  }
  if (!src) {
    tally.pages++;
    tally.failed++;
    return nullptr;
  }
  if (settings.only_page > 0) src = std::make_unique<PagePick>(std::move(src), settings.only_page - 1);
  if (src->page_count() > 1) diag("%d pages\n", src->page_count());
  // Pages lost from the file (already reported) fail the run; those found are still read.
  if (!src->damage().empty()) tally.lost_files++;
  return src;
}

/// Where the pages of one input go: every page into one file (a TIFF or
/// PDF, a writer shared by several inputs, or a page alone), else a
/// numbered file for each page.
struct PageFiles {
  const std::string& output;
  int pages = 1;
  bool one_file = true;

  /// The file page k (from 0) goes into.
  std::string name(int k) const { return one_file ? output : page_output_name(output, k + 1, pages); }
  /// The page's name on its progress line.
  std::string label(int k) const {
    return one_file ? (pages > 1 ? output + " page " + std::to_string(k + 1) : output) : name(k);
  }
};

}  // namespace

/// BMP input goes through read_bmp and its messages; BMP output through
/// write_bmp_plane (the bytes write_bmp_8bit would store). A page that fails
/// does not stop the others: numbered outputs get no file for it, and a
/// one-file output of many pages keeps it as read when a stage failed (so
/// the pages keep their numbers) or leaves it out when it could not be read;
/// the run then fails.
int run_single(Page& pg, Detection& det, const std::string& input, const std::string& output,
               const RunSettings& settings, const std::string& show, RunTally& tally) {
  OutFormat out_format = OutFormat::bmp;
  std::string ext;
  output_format_of(output, &out_format, &ext);  // checked before the run
  const InFormat in_format = sniff_file(input.c_str());
  std::unique_ptr<PageSource> src;
  if (in_format != InFormat::bmp) {
    src = open_source(input, settings, tally);
    if (!src) return 1;
  }
  const int pages = src ? src->page_count() : 1;
  const bool shared = settings.shared_writer != nullptr;
  const PageFiles files{output, pages, holds_many_pages(out_format) || pages == 1 || shared};
  const bool one_file = files.one_file;
  // The one-file writer is made at the first page read: a PDF keeps pages
  // read from JPEG as JPEG, which the first page tells. A shared one is
  // committed by the caller, once every input is in.
  std::unique_ptr<PageWriter> own_writer;
  std::unique_ptr<PageWriter>& writer = shared ? *settings.shared_writer : own_writer;
  const bool commit_alone = pages == 1 && !shared;

  const int failed_before = tally.failed, written_before = tally.written;
  int in_file = 0;  // pages added to the one-file output
  // With more than one thread, page k+1 is decoded while page k is
  // straightened, and (unless --show or --report ask for a page's files or
  // records as it goes) page k is encoded while page k+1 is read and
  // straightened; the bytes and messages are those of one page at a time.
  const bool ahead = src && pages > 1 && pg.threads != 1;
  const bool behind = ahead && out_format != OutFormat::bmp && show.empty() && !tally.report;
  const DiagnosticRoute outer = diagnostic_route();
  std::optional<DecodeAhead> decoder;
  if (src) decoder.emplace(src.get(), ahead, &pg.codec.read);
  WriteBehind pending;
  // Waits for the page written behind, prints its messages and counts it.
  // False when it could not go into the one-file output: the run ends there,
  // counted as if the pages after it had not been started (`before`, if
  // given, is the tally before the next page began).
  auto settle = [&](const RunTally* before) {
    if (!pending.held) return true;
    pending.thread.join();
    const std::unique_ptr<HeldText> held = std::move(pending.held);
    pending.own.reset();
    emit(*held, outer);
    if (pending.error) std::rethrow_exception(std::exchange(pending.error, nullptr));
    if (one_file) {
      if (!pending.ok) {
        if (before) tally = *before;
        tally.failed += pages - pending.k - (pending.straight ? 0 : 1);
        return false;
      }
      ++in_file;
    }
    if (pending.ok && pending.straight) tally.written++;
    else if (pending.straight) tally.failed++;
    return true;
  };
  for (int k = 0; k < pages; ++k) {
    // The page's messages are held while the page before it is being written.
    std::optional<RunTally> before;
    if (pending.held) before = tally;
    auto held = std::make_unique<HeldText>();
    std::optional<DiagnosticScope> hold;
    if (behind) hold.emplace(route_to(*held));
    // The page ends without a write: the page before it first, then its messages.
    auto page_done = [&] {
      if (!settle(before ? &*before : nullptr)) return false;
      if (behind) emit(*held, outer);
      return true;
    };
    tally.pages++;
    const std::string page_label = pages > 1 ? input + " page " + std::to_string(k + 1) : input;
    int W = 0, H = 0;
    double page_dpi = 0.0;
    bool from_jpeg = false, one_bit = false;
    if (tally.report) tally.report->start_page(page_label);
    if (src) {
      PageRead got;
      const int read = read_page(pg, *decoder, input, in_format, k, k + 1 < pages || settings.more_files, &got);
      W = got.W;
      H = got.H;
      page_dpi = got.dpi;
      from_jpeg = got.from_jpeg;
      one_bit = got.one_bit;
      decoder->start(k + 1);
      if (read < 0) {
        tally.failed++;
        if (!page_done()) return 1;
        continue;
      }
    } else {
      if (read_bmp(input.c_str(), pg, &W, &H, 0) < 0) {
        tally.failed++;
        return 1;
      }
      page_dpi = bmp_dpi(input.c_str());
    }
    if (page_dpi <= 0.0) {
      page_dpi = settings.dpi;
    } else if (settings.dpi > 0.0 && in_format != InFormat::pdf && (page_dpi == 72.0 || page_dpi == 96.0)) {
      // A camera's or a program's default, not the page's (the PDF reader
      // says so itself).
      diag("(%g dpi recorded, %g taken) ", page_dpi, settings.dpi);
      page_dpi = settings.dpi;
    }
    if (tally.report) tally.report->page_read(page_dpi);
    WriteOptions write = settings.write;
    write.jpeg_pages = from_jpeg;
    write.scratch = &pg.codec.write;
    if (one_file && out_format != OutFormat::bmp && !writer) {
      writer = make_page_writer(out_format, output, write);
      if (!writer) {  // no PDF support: nothing to write into
        tally.failed += pages - k;
        tally.pages += pages - k - 1;
        page_done();  // nothing was written before the first page read
        return 1;
      }
    }
    turn_level(pg, pg.threads, &W, &H);
    const bool colour = settings.colour && has_colour(pg, W, H);
    ShowPage show_before;
    if (!show.empty()) show_before = keep_page_for_show(pg, W, H);
    const bool grey_done =
        straighten(pg, det, W, H, settings.tilts, input, tally.report ? tally.report->times() : nullptr);
    if (tally.report) tally.report->page_done(pg, grey_done);  // measured on the grey plane
    // A cropped page stays on the paper it was cut from (a PDF page keeps
    // the input's paper size), so a document's pages keep one size.
    Box kept;
    const int paper_w = W, paper_h = H;
    bool straight = grey_done && (!colour || straighten_colour(pg, settings.document, &W, &H, &kept, input));
    if (straight) note_staves(pg, page_label, tally);
    bool ok = true;
    if (straight && !show.empty() &&
        !show_page(pages > 1 ? page_output_name(show, k + 1, pages) : show, show_before, pg, page_dpi,
                   input))
      ok = false;
    Sheet sheet;
    if (straight && !colour) straight = finish_page(pg, settings.document, &W, &H, &kept, input);
    if (straight && (W != paper_w || H != paper_h)) sheet = Sheet{paper_w, paper_h, kept.x0, kept.y0};
    if (!straight) {
      tally.failed++;
      if (pages == 1 || !one_file) {  // nothing written for this page
        if (!page_done()) return 1;
        continue;
      }
      diag("page %d kept as read ... ", k + 1);
    }
    // Black and white when asked, or as the file stored it (a bilevel scan
    // comes out bilevel: G4 in TIFF and PDF, 1-bit PNG).
    const bool bilevel = (straight && settings.document.bw) || (one_bit && !colour);
    const PageLook look{W, H, page_dpi, colour, straight, bilevel, sheet};
    const std::string name = files.name(k);
    if (out_format == OutFormat::bmp) {
      const int st = colour ? write_bmp(name.c_str(), pg.image, W, H, 0)  // 24-bit
                            : write_bmp_plane(name.c_str(), pg.zo, W, H);
      ok = st == 0 && ok;
    } else if (behind) {
      if (!settle(before ? &*before : nullptr)) return 1;
      std::unique_ptr<PageWriter> own;
      if (!one_file) own = make_page_writer(out_format, name, write);
      if ((one_file || own) && prepare_page(pg, files.label(k), look, true, &pending.page)) {
        hold.reset();
        pending.held = std::move(held);
        pending.own = std::move(own);
        pending.k = k;
        pending.straight = straight;
        pending.ok = false;
        PageWriter& into = one_file ? *writer : *pending.own;
        pending.thread = std::thread([&pending, &into, one_file, commit_alone] {
          const DiagnosticScope scope(route_to(*pending.held));
          try {
            pending.ok = encode_page(into, pending.page, !one_file || commit_alone);
          } catch (...) {
            pending.error = std::current_exception();
          }
        });
        continue;
      }
      emit(*held, outer);  // the page could not be prepared: as it goes one page at a time
      if (one_file) {
        tally.failed += pages - k - (straight ? 0 : 1);
        return 1;
      }
      ok = false;
    } else {
      if (one_file) {
        if (!write_page(pg, *writer, files.label(k), look, commit_alone)) {
          tally.failed += pages - k - (straight ? 0 : 1);
          return 1;
        }
        ++in_file;
      } else {
        auto own = make_page_writer(out_format, name, write);
        ok = own && write_page(pg, *own, name, look, true) && ok;
      }
    }
    if (ok && straight) tally.written++;
    else if (straight) tally.failed++;
    if (tally.report) tally.report->page_written();
  }
  if (!settle(nullptr)) return 1;
  if (writer && pages > 1 && !shared) {
    if (in_file == 0) {
      diag("No page of %s could be read: %s not written\n", input.c_str(),
                   output.c_str());
      return 1;
    }
    if (!writer->commit()) {
      // Nothing reached the output: its pages counted as written fail.
      tally.failed += tally.written - written_before;
      tally.written = written_before;
      return 1;
    }
  }
  return tally.failed > failed_before || (src && !src->damage().empty()) ? 1 : 0;
}

/// One line; the pages without staves are listed when there are a few.
void print_summary(const RunTally& tally) {
  if (tally.report) tally.report->page_written();  // the run's line, not the last page's
  diag("Summary: %d page%s, %d written, %d failed", tally.pages,
               tally.pages == 1 ? "" : "s", tally.written, tally.failed);
  print_pages("with no stave found", tally.no_staves);
  if (!tally.few_staves.empty()) print_pages("with few staves found", tally.few_staves);
  if (tally.lost_files > 0)
    diag(", %d file%s with pages lost", tally.lost_files, tally.lost_files == 1 ? "" : "s");
  diag("\n");
}

}  // namespace stavefix
