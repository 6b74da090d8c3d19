// Single-file mode with every input and output format: the page loop, the
// reader chosen by content, the writer by extension, and page numbering.
// Index: page_output_name, read_page, write_page, straighten, note_staves,
// run_single, print_summary.
#include "driver/single_mode.hpp"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "bmp/bmp.hpp"
#include "bmp/writer_common.hpp"
#include "core/fatal.hpp"
#include "core/page.hpp"
#include "driver/colour.hpp"
#include "driver/convert.hpp"
#include "driver/output_check.hpp"
#include "driver/series.hpp"
#include "driver/show.hpp"
#include "formats/page_source.hpp"
#include "formats/page_writer.hpp"
#include "staves/staves.hpp"

namespace stavefix {

namespace {

/// Reads page k of a decoded source into the pixel buffer with the BMP
/// reader's tone and trim, with a progress line like read_bmp's (and how a
/// PDF page was read: its own scanned image, or rendered). -1 when the page
/// cannot be read; from_jpeg tells whether its pixels are a JPEG's.
int read_page(Page& pg, PageSource& src, const std::string& input, InFormat format, int k, int* W,
              int* H, double* dpi, bool* from_jpeg) {
  if (src.page_count() > 1)
    std::fprintf(stderr, "Read: %s page %d of %d ... ", input.c_str(), k + 1, src.page_count());
  DecodedPage page;
  if (!src.decode(k, &page)) return -1;
  std::fprintf(stderr, " Image size (%d x %d), %s ", page.width, page.height, format_name(format));
  if (page.how != nullptr) std::fprintf(stderr, "(%s) ", page.how);
  if (!page.note.empty()) std::fprintf(stderr, "(%s) ", page.note.c_str());
  *dpi = page.dpi;
  *from_jpeg = page.from_jpeg;
  if (!size_pixels(pg, page.width, page.height)) {
    std::fprintf(stderr, "Cannot allocate image memory\n");
    return -1;
  }
  return load_decoded_page(page, pg.image.base, static_cast<std::size_t>(pg.image.stride), 0, W, H,
                           pg.threads);
}

/// The straightened page through begin_write (size checks, trim, progress)
/// into the writer, in colour when asked, else grey; a one-page writer is
/// committed here.
bool write_page(const Page& pg, PageWriter& writer, const std::string& label, int W, int H, double dpi,
                bool colour, bool bilevel, bool commit) {
  int w = 0, h = 0;
  if (begin_write(label.c_str(), pg.image, W, H, 0, &w, &h) != 0) return false;
  if (colour) {
    GreyPage page{pg.image.base, w, h, static_cast<std::size_t>(pg.image.stride), dpi};
    page.colour = true;
    if (!writer.add_page(page)) return false;
  } else {
    const std::vector<unsigned char> grey =
        grey_from_bgr(pg.image.base, static_cast<std::size_t>(pg.image.stride), w, h);
    GreyPage page{grey.data(), w, h, static_cast<std::size_t>(w), dpi};
    page.bilevel = bilevel;  // black and white only: 1-bit PNG, G4 TIFF and PDF
    if (!writer.add_page(page)) return false;
  }
  if (commit && !writer.commit()) return false;
  std::fprintf(stderr, "OK\n");
  return true;
}

}  // namespace

/// numbered_name with enough digits for the page count.
std::string page_output_name(const std::string& output, long k, int pages) {
  return numbered_name(output, k, counter_width(pages));
}

/// straighten: the pipeline on the page read, into pg.zo; false when a stage
/// could not go on (its message is out) or memory ran out. The pixel buffer
/// still holds the page as read either way.
bool straighten(Page& pg, int W, int H, const Tilts& tilts, const std::string& input,
                StageTimes* times) {
  try {
    return straighten_planes(pg, W, H, tilts, times);
  } catch (const RunEnd&) {
    std::fflush(stderr);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Cannot allocate memory for %s\n", input.c_str());
  }
  return false;
}

/// True when some pixel of the page's buffer has channels that differ: a
/// grey page stays on the grey path even with --colour.
bool has_colour(const Page& pg, int W, int H) {
  for (int y = 0; y < H; ++y) {
    const unsigned char* p = pg.image[y];
    for (int x = 0; x < W; ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return true;
  }
  return false;
}

/// --colour: the page's channels through its field into the pixel buffer;
/// false (the page fails) when the warp cannot go on or memory runs out.
bool straighten_colour(Page& pg, const std::string& input) {
  try {
    warp_colour(pg);
    return true;
  } catch (const RunEnd&) {
    std::fflush(stderr);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Cannot allocate memory for %s\n", input.c_str());
  }
  return false;
}

/// A page where no stave was found is written unchanged, and one where far
/// fewer staves were found than its lines suggest is doubtful: the progress
/// line (with the measured scale) and the run's summary say so, so that a
/// batch can find them.
void note_staves(const Page& pg, const std::string& name, RunTally& tally) {
  if (pg.nstv > 0) {
    if (few_staves(pg)) tally.few_staves.push_back(name);  // the detect line says it
    return;
  }
  if (pg.line_spacing > 0.0)
    std::fprintf(stderr, "(no stave found: page left as it is; line %.1f px, spacing %.1f px) ",
                 pg.line_thickness, pg.line_spacing);
  else
    std::fprintf(stderr, "(no stave found: page left as it is) ");
  tally.no_staves.push_back(name);
}

/// ", 2 with few staves found (a.png, b.png)": the names when there are a few.
void print_pages(const char* what, const std::vector<std::string>& names) {
  std::fprintf(stderr, ", %zu %s", names.size(), what);
  if (names.empty() || names.size() > 10) return;
  std::fprintf(stderr, " (");
  for (std::size_t i = 0; i < names.size(); ++i)
    std::fprintf(stderr, "%s%s", i ? ", " : "", names[i].c_str());
  std::fprintf(stderr, ")");
}

/// BMP input goes through read_bmp and its messages; BMP output through
/// write_bmp_plane (the bytes write_bmp_8bit would store). A page that fails
/// does not stop the others: numbered outputs get no file for it, and a
/// one-file output of many pages keeps it as read when a stage failed (so
/// the pages keep their numbers) or leaves it out when it could not be read;
/// the run then fails.
int run_single(Page& pg, const std::string& input, const std::string& output,
               const RunSettings& settings, const std::string& show, RunTally& tally) {
  OutFormat out_format = OutFormat::bmp;
  std::string ext;
  output_format_of(output, &out_format, &ext);  // checked before the run
  const InFormat in_format = sniff_file(input.c_str());
  std::unique_ptr<PageSource> src;
  if (in_format != InFormat::bmp) {
    ReadOptions options;
    options.max_side = LINEPIX;
    options.pdf_dpi = settings.dpi;
    std::fprintf(stderr, "Read: %s ... ", input.c_str());
    src = open_pages(input.c_str(), options);
    if (!src) {
      tally.pages++;
      tally.failed++;
      return 1;
    }
    if (src->page_count() > 1) std::fprintf(stderr, "%d pages\n", src->page_count());
    // Pages lost from the file (already reported) fail the run; those found are still read.
    if (!src->damage().empty()) tally.lost_files++;
  }
  const int pages = src ? src->page_count() : 1;
  const bool one_file = holds_many_pages(out_format) || pages == 1;
  // The one-file writer is made at the first page read: a PDF keeps pages
  // read from JPEG as JPEG, which the first page tells.
  std::unique_ptr<PageWriter> writer;

  const int failed_before = tally.failed, written_before = tally.written;
  int in_file = 0;  // pages added to the one-file output
  for (int k = 0; k < pages; ++k) {
    tally.pages++;
    const std::string page_label = pages > 1 ? input + " page " + std::to_string(k + 1) : input;
    int W = 0, H = 0;
    double page_dpi = 0.0;
    bool from_jpeg = false;
    if (tally.report) tally.report->start_page(page_label);
    if (src) {
      if (read_page(pg, *src, input, in_format, k, &W, &H, &page_dpi, &from_jpeg) < 0) {
        tally.failed++;
        continue;
      }
    } else {
      if (read_bmp(input.c_str(), pg, &W, &H, 0) < 0) {
        tally.failed++;
        return 1;
      }
      page_dpi = bmp_dpi(input.c_str());
    }
    if (page_dpi <= 0.0) page_dpi = settings.dpi;
    if (tally.report) tally.report->page_read(page_dpi);
    WriteOptions write = settings.write;
    write.jpeg_pages = from_jpeg;
    if (one_file && out_format != OutFormat::bmp && !writer) {
      writer = make_page_writer(out_format, output, write);
      if (!writer) {  // no PDF support: nothing to write into
        tally.failed += pages - k;
        tally.pages += pages - k - 1;
        return 1;
      }
    }
    const bool colour = settings.colour && has_colour(pg, W, H);
    ShowPage before;
    if (!show.empty()) before = keep_page_for_show(pg, W, H);
    const bool grey_done =
        straighten(pg, W, H, settings.tilts, input, tally.report ? tally.report->times() : nullptr);
    if (tally.report) tally.report->page_done(pg, grey_done);  // measured on the grey plane
    const bool straight = grey_done && (!colour || straighten_colour(pg, input));
    if (!straight) {
      tally.failed++;
      if (pages == 1 || !one_file) continue;  // nothing written for this page
      std::fprintf(stderr, "page %d kept as read ... ", k + 1);
    } else {
      note_staves(pg, page_label, tally);
    }
    bool ok = true;
    if (straight && !show.empty() &&
        !write_show(pages > 1 ? page_output_name(show, k + 1, pages) : show, before, pg, page_dpi))
      ok = false;
    if (straight) finish_document(pg, settings.document, &W, &H);
    const bool bilevel = straight && settings.document.bw;
    const std::string name = one_file ? output : page_output_name(output, k + 1, pages);
    if (out_format == OutFormat::bmp) {
      const int st = colour ? write_bmp(name.c_str(), pg.image, W, H, 0)  // 24-bit
                            : write_bmp_plane(name.c_str(), pg.zo, W, H);
      ok = st == 0 && ok;
    } else {
      if (straight && !colour) grey_to_image(pg);  // else the page goes out as read, or is colour
      if (one_file) {
        const std::string label = pages > 1 ? output + " page " + std::to_string(k + 1) : output;
        if (!write_page(pg, *writer, label, W, H, page_dpi, colour, bilevel, pages == 1)) {
          tally.failed += pages - k - (straight ? 0 : 1);
          return 1;
        }
        ++in_file;
      } else {
        auto own = make_page_writer(out_format, name, write);
        ok = own && write_page(pg, *own, name, W, H, page_dpi, colour, bilevel, true) && ok;
      }
    }
    if (ok && straight) tally.written++;
    else if (straight) tally.failed++;
    if (tally.report) tally.report->page_written();
  }
  if (writer && pages > 1) {
    if (in_file == 0) {
      std::fprintf(stderr, "No page of %s could be read: %s not written\n", input.c_str(),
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
  std::fprintf(stderr, "Summary: %d page%s, %d written, %d failed", tally.pages,
               tally.pages == 1 ? "" : "s", tally.written, tally.failed);
  print_pages("with no stave found", tally.no_staves);
  if (!tally.few_staves.empty()) print_pages("with few staves found", tally.few_staves);
  if (tally.lost_files > 0)
    std::fprintf(stderr, ", %d file%s with pages lost", tally.lost_files, tally.lost_files == 1 ? "" : "s");
  std::fprintf(stderr, "\n");
}

}  // namespace stavefix
