// Straightener: the command line's page steps on pixels in memory. The page
// goes through the reader's tone and trim (load_decoded_page), the pipeline
// and the steps after it (page_output) exactly as a decoded file does, so
// the bytes match the tool's.
// The stages' messages are routed into the result for the length of the call,
// and a stage that ends the page comes back as a status with its message
// (the text the command line prints for it).
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include <stavefix/stavefix.hpp>

#include "api/check_view.hpp"
#include "api/page_info.hpp"
#include "api/page_output.hpp"
#include "api/view_pixels.hpp"
#include "core/diagnostics.hpp"
#include "core/page.hpp"
#include "pipeline/colour.hpp"
#include "pipeline/pipeline.hpp"
#include "pipeline/show.hpp"
#include "codec/page_source.hpp"
#include "report/page_report.hpp"
#include "staves/detection.hpp"

#ifndef STAVEFIX_VERSION
#define STAVEFIX_VERSION "0"
#endif

namespace stavefix {

struct Straightener::Impl {
  Page page;             // the stages' record, kept from page to page
  Detection detection;   // detection's scratch, kept as storage only
  DecodedPage decoded;   // the pixels as a reader would hand them over
  PageReport report;
  ShowPage show;         // the page as read, for the --show picture
  std::mutex lock;       // messages may come from the stages' threads
  std::mutex busy;       // one page at a time: the record is the call's
  std::string messages;

  static void collect(void* self, const char* text, std::size_t n) {
    Impl* impl = static_cast<Impl*>(self);
    const std::lock_guard<std::mutex> hold(impl->lock);
    impl->messages.append(text, n);
  }

  // The page's steps: its status, and in *why the message of a stage that
  // ended it.
  Status run(const ImageView& image, const StraightenOptions& options, StraightenResult* out,
             std::string* why);
};

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

/// The steps of the command line's page loop: size_pixels, load_decoded_page,
/// straighten_planes, then the colour warp or the document steps and the
/// output bytes (page_output).
Status Straightener::Impl::run(const ImageView& image, const StraightenOptions& options,
                               StraightenResult* out, std::string* why) {
  PageReport& rep = report;
  rep = PageReport{};
  rep.dpi = options.dpi;
  Clock::time_point t0 = Clock::now();
  view_pixels(image, &decoded);
  decoded.dpi = options.dpi;
  Page& pg = page;
  pg.threads = options.threads;
  if (!size_pixels(pg, decoded.width, decoded.height, decoded.channels)) return Status::no_memory;
  int W = 0, H = 0;
  if (load_decoded_page(decoded, pg.image.base, static_cast<std::size_t>(pg.image.stride), 0, &W, &H,
                        pg.threads) < 0) {
    *why = "the picture cannot be loaded";  // check_view has refused the sizes it would refuse
    return Status::bad_image;
  }
  rep.times.read = since(t0);
  turn_level(pg, pg.threads, &W, &H);
  const bool colour = options.colour && has_colour(pg, W, H);
  if (options.show) show = keep_page_for_show(pg, W, H);
  Tilts tilts;
  tilts.given = options.tilt;
  tilts.left = options.tilt_left / 100.0;
  tilts.right = options.tilt_right / 100.0;
  tilts.upright = options.upright;
  PageEnd end = straighten_planes(pg, detection, W, H, tilts, &rep.times);
  if (end.run != PageRun::done) {
    *why = std::move(end.message);
    return end.run == PageRun::no_memory ? Status::no_memory : Status::failed;
  }
  t0 = Clock::now();
  // Measured on the grey plane, before the colour warp or the document steps change it.
  describe_page(pg, pg, &rep, options.curves);
  if (RunEnd ended = page_output(pg, W, H, colour, options, out); ended.ended()) {
    *why = std::move(ended.message);
    return Status::failed;
  }
  if (options.show) show_output(show, pg, out);
  rep.times.write = since(t0);
  return Status::ok;
}

Straightener::Straightener() : impl_(new (std::nothrow) Impl) {}
Straightener::~Straightener() = default;
Straightener::Straightener(Straightener&&) noexcept = default;
Straightener& Straightener::operator=(Straightener&&) noexcept = default;

StraightenResult Straightener::straighten(const ImageView& image, const StraightenOptions& options) {
  StraightenResult r;
  straighten(image, options, &r);
  return r;
}

/// Every way out of the stages ends here as a status: a stage that cannot go
/// on, bad_alloc, and anything else a stage might throw.
void Straightener::straighten(const ImageView& image, const StraightenOptions& options,
                              StraightenResult* into) {
  if (!into) return;
  into->message.clear();
  into->width = into->height = 0;
  into->channels = 1;
  into->pixels.clear();
  into->show_width = into->show_height = 0;
  into->show.clear();
  into->page = PageInfo{};
  if (!impl_) {
    try {
      impl_.reset(new Impl);
    } catch (...) {
      into->status = Status::no_memory;
      into->message = "cannot allocate the straightener";
      return;
    }
  }
  Impl& impl = *impl_;
  // Threads sharing one Straightener take turns: its record serves one page.
  const std::lock_guard<std::mutex> one_page_at_a_time(impl.busy);
  if (std::string why = check_view(image, options); !why.empty()) {
    into->status = Status::bad_image;
    into->message = std::move(why);
    return;
  }
  impl.messages.clear();
  Status status = Status::failed;
  std::string why;  // a stage's message when the page did not end ok
  {
    const DiagnosticScope scope({&Impl::collect, &impl});
    try {
      status = impl.run(image, options, into, &why);
    } catch (const std::bad_alloc&) {
      status = Status::no_memory;
      why.clear();
    } catch (const std::exception& e) {
      impl.messages.append(e.what()).append("\n");
      why = e.what();
      status = Status::failed;
    } catch (...) {
      why = "a stage could not go on";
      status = Status::failed;
    }
  }
  into->status = status;
  try {
    impl.report.messages = impl.messages;
    if (status != Status::ok) {
      impl.report.status = "failed";
      into->width = into->height = 0;
      into->pixels.clear();
      into->show_width = into->show_height = 0;
      into->show.clear();
      into->message = !why.empty()                    ? std::move(why)
                      : status == Status::no_memory ? "cannot allocate memory for the page"
                                                    : "a stage could not go on";
    }
    to_page_info(impl.report, &into->page);
  } catch (...) {
    into->status = Status::no_memory;
    into->message = "cannot allocate memory for the report";
  }
}

const char* version() { return STAVEFIX_VERSION; }

}  // namespace stavefix
