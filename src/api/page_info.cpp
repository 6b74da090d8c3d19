// Between the report record of the stages and the public PageInfo: the same
// fields, so that PageInfo::json() is the command line's --report entry.
#include "api/page_info.hpp"

namespace stavefix {

namespace {

// Positional braces: the field order here must match the declaration order of StageSeconds, as
// to_times must match StageTimes, or a time lands in the wrong stage.
StageSeconds to_seconds(const StageTimes& t) {
  return {t.read, t.grey, t.flatten, t.detect, t.field, t.warp, t.write};
}

StageTimes to_times(const StageSeconds& s) {
  return {s.read, s.grey, s.flatten, s.detect, s.field, s.warp, s.write};
}

}  // namespace

void to_page_info(const PageReport& rep, PageInfo* info) {
  info->width = rep.width;
  info->height = rep.height;
  info->dpi = rep.dpi;
  info->status = rep.status;
  // Resizing rather than rebuilding keeps the staves' storage from page to page; every kept
  // element has all its fields overwritten below.
  info->staves.resize(rep.staves.size());
  for (std::size_t i = 0; i < rep.staves.size(); ++i) {
    const StaveReport& s = rep.staves[i];
    StaveInfo& o = info->staves[i];
    o.number = s.number;
    o.left = s.left;
    o.right = s.right;
    o.spacing = s.spacing;
    o.before = s.before;
    o.after_columns = s.after_columns;
    o.after_max = s.after_max;
    o.after_rms = s.after_rms;
    o.centre.assign(s.centre.begin(), s.centre.end());
  }
  info->staves_seen = rep.staves_seen;
  info->line_thickness = rep.line_thickness;
  info->line_spacing = rep.line_spacing;
  info->staves_left_as_read = rep.staves_left_as_read;
  info->messages = rep.messages;
  info->seconds = to_seconds(rep.times);
}

// Every field that to_page_info copies comes back, except each stave's centre points.
PageReport from_page_info(const PageInfo& info) {
  PageReport rep;
  rep.width = info.width;
  rep.height = info.height;
  rep.dpi = info.dpi;
  rep.status = info.status;
  for (const StaveInfo& o : info.staves) {
    StaveReport s;
    s.number = o.number;
    s.left = o.left;
    s.right = o.right;
    s.spacing = o.spacing;
    s.before = o.before;
    s.after_columns = o.after_columns;
    s.after_max = o.after_max;
    s.after_rms = o.after_rms;
    rep.staves.push_back(s);
  }
  rep.staves_seen = info.staves_seen;
  rep.line_thickness = info.line_thickness;
  rep.line_spacing = info.line_spacing;
  rep.staves_left_as_read = info.staves_left_as_read;
  rep.messages = info.messages;
  rep.times = to_times(info.seconds);
  return rep;
}

/// One page's entry of the --report document (without the document around it).
std::string PageInfo::json() const {
  try {
    std::string doc = report_json({from_page_info(*this)});
    // Cuts the one page's object out of the document: a is the first brace after position 0, b the
    // last brace before the final bracket. For a document shaped like {"pages":[{"w":1}]}, a is
    // 10, b is 16 and the result is {"w":1}; when either is missing, the whole document is
    // returned.
    const std::size_t a = doc.find('{', 1), b = doc.rfind('}', doc.rfind(']'));
    return a == std::string::npos || b == std::string::npos ? doc : doc.substr(a, b - a + 1);
  } catch (...) {
    return {};
  }
}

}  // namespace stavefix
