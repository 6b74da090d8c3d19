// Single-file mode with every input and output format: the page loop, the
// reader chosen by content, the writer by extension, and page numbering.
// Index: is_single_input, page_output_name, read_page, write_page, run_single.
#include "driver/single_mode.hpp"

#include <cstdio>
#include <memory>
#include <vector>

#include "bmp/bmp.hpp"
#include "bmp/writer_common.hpp"
#include "core/store.hpp"
#include "driver/series.hpp"
#include "driver/show.hpp"
#include "formats/page_source.hpp"
#include "formats/page_writer.hpp"

namespace stavefix {

namespace {

/// The extension of a one-page output name (".png", ".bmp" in any case), or
/// empty when the name has none of these.
std::string one_page_extension(const std::string& output) {
  if (output.size() < 4) return "";
  const std::string ext = output.substr(output.size() - 4);
  std::string lower = ext;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == ".png" || lower == ".bmp" ? ext : "";
}

/// Reads page k of a decoded source into the pixel buffer with the BMP
/// reader's tone and trim, with a progress line like read_bmp's. -1 when
/// the page cannot be read.
int read_page(PageSource& src, const std::string& input, InFormat format, int k, int* W, int* H,
              double* dpi) {
  if (src.page_count() > 1)
    std::fprintf(stderr, "Read: %s page %d of %d ... ", input.c_str(), k + 1, src.page_count());
  DecodedPage page;
  if (!src.decode(k, &page)) return -1;
  std::fprintf(stderr, " Image size (%d x %d), %s ", page.width, page.height, format_name(format));
  *dpi = page.dpi;
  return load_decoded_page(page, image, IMAGE_ROW, 0, W, H);
}

/// The straightened page through begin_write (size checks, trim, progress)
/// into the writer; a one-page writer is committed here.
bool write_page(PageWriter& writer, const std::string& label, int W, int H, double dpi, bool commit) {
  int w = 0, h = 0;
  if (begin_write(label.c_str(), image, W, H, 0, &w, &h) != 0) return false;
  const std::vector<unsigned char> grey = grey_from_bgr(image, IMAGE_ROW, w, h);
  if (!writer.add_page(GreyPage{grey.data(), w, h, static_cast<std::size_t>(w), dpi})) return false;
  if (commit && !writer.commit()) return false;
  std::fprintf(stderr, "OK\n");
  return true;
}

}  // namespace

/// A missing file or a BMP without the suffix stays a series name.
bool is_single_input(const std::string& name) {
  if (is_single_name(name)) return true;
  const InFormat f = sniff_file(name.c_str());
  return f == InFormat::png || f == InFormat::tiff || f == InFormat::jpeg || f == InFormat::pdf;
}

/// series_output_name gives "<stem>NNN.bmp"; the output's own extension
/// replaces ".bmp" when it named one.
std::string page_output_name(const std::string& output, long k) {
  const std::string ext = one_page_extension(output);
  if (ext.empty()) return series_output_name(output, k);
  const std::string name = series_output_name(output.substr(0, output.size() - 4), k);
  return name.substr(0, name.size() - 4) + ext;
}

/// BMP (or unreadable) input goes through read_bmp and its messages; BMP
/// output through write_bmp_8bit, so that run is the tool's old one. A
/// one-file output of many pages is committed only when all were written.
int run_single(const std::string& input, const std::string& output, const Tilts& tilts, double dpi,
               const std::string& show) {
  const OutFormat out_format = output_format(output);
  const InFormat in_format = sniff_file(input.c_str());
  std::unique_ptr<PageSource> src;
  if (in_format != InFormat::bmp && in_format != InFormat::unknown) {
    ReadOptions options;
    options.max_side = LINEPIX;
    options.pdf_dpi = dpi;
    std::fprintf(stderr, "Read: %s ... ", input.c_str());
    src = open_pages(input.c_str(), options);
    if (!src) return 1;
    if (src->page_count() > 1) std::fprintf(stderr, "%d pages\n", src->page_count());
  }
  const int pages = src ? src->page_count() : 1;
  const bool one_file = holds_many_pages(out_format) || pages == 1;
  std::unique_ptr<PageWriter> writer;
  if (one_file && out_format != OutFormat::bmp) writer = make_page_writer(out_format, output);

  for (int k = 0; k < pages; ++k) {
    int W = 0, H = 0;
    double page_dpi = 0.0;
    if (src) {
      if (read_page(*src, input, in_format, k, &W, &H, &page_dpi) < 0) return 1;
    } else {
      if (read_bmp(input.c_str(), image, &W, &H, 0) < 0) return 1;
      page_dpi = bmp_dpi(input.c_str());
    }
    if (page_dpi <= 0.0) page_dpi = dpi;
    ShowPage before;
    if (!show.empty()) before = keep_page_for_show(W, H);
    straighten_page(W, H, tilts);
    if (!show.empty() && !write_show(pages > 1 ? page_output_name(show, k + 1) : show, before, page_dpi)) return 1;
    const std::string name = one_file ? output : page_output_name(output, k + 1);
    if (out_format == OutFormat::bmp) {
      if (write_bmp_8bit(name.c_str(), image, W, H, 0) != 0) return 1;
      continue;
    }
    if (one_file) {
      const std::string label = pages > 1 ? output + " page " + std::to_string(k + 1) : output;
      if (!write_page(*writer, label, W, H, page_dpi, pages == 1)) return 1;
    } else {
      auto own = make_page_writer(out_format, name);
      if (!write_page(*own, name, W, H, page_dpi, true)) return 1;
    }
  }
  if (writer && pages > 1 && !writer->commit()) return 1;
  return 0;
}

}  // namespace stavefix
