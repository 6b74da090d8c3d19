// report_json: the run's page records as one JSON document.
#include <cmath>
#include <cstdio>

#include "report/page_report.hpp"

namespace stavefix {

/// Quotes and backslashes escaped, control bytes as \u00XX; other bytes as they are.
void put_json_string(std::string& out, const std::string& s) {
  out += '"';
  for (const char c : s) {
    // Going through unsigned char lets bytes 0x80 and above fail the control test and pass through
    // unchanged, so UTF-8 text stays intact.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  out += '"';
}

namespace {

/// Three decimals (a thousandth of a pixel or second); null for NaN.
void put_number(std::string& out, double v) {
  // JSON has no NaN or infinity, so both become null, as for a stave's after_max and after_rms
  // when no column held.
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[40];
  // For example, 0.12345 is written as 0.123.
  std::snprintf(buf, sizeof buf, "%.3f", v);
  out += buf;
}

void put_field(std::string& out, const char* name, double v, bool last = false) {
  out += '"';
  out += name;
  out += "\": ";
  put_number(out, v);
  // Every field but the last of an object appends its own ", " separator, so the closing brace
  // never follows a comma.
  if (!last) out += ", ";
}

void put_int(std::string& out, const char* name, long v, bool last = false) {
  out += '"';
  out += name;
  out += "\": ";
  out += std::to_string(v);
  if (!last) out += ", ";
}

}  // namespace

std::string report_json(const std::vector<PageReport>& pages) {
  std::string out = "{\"pages\": [";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageReport& p = pages[i];
    // Each page record starts on its own line; only the ones after the first are preceded by a
    // comma.
    out += i ? ",\n  {" : "\n  {";
    out += "\"input\": ";
    put_json_string(out, p.input);
    out += ", \"status\": ";
    put_json_string(out, p.status);
    out += ", ";
    put_int(out, "width", p.width);
    put_int(out, "height", p.height);
    put_field(out, "dpi", p.dpi);
    put_field(out, "turned", p.turned);
    put_int(out, "staves_seen", p.staves_seen);
    put_field(out, "line_thickness", p.line_thickness);
    put_field(out, "line_spacing", p.line_spacing);
    put_int(out, "staves_left_as_read", p.staves_left_as_read);
    // The preceding put_int already left ", " in place, so messages follows directly.
    out += "\"messages\": ";
    put_json_string(out, p.messages);
    out += ",\n   \"seconds\": {";
    const StageTimes& t = p.times;
    put_field(out, "read", t.read);
    put_field(out, "grey", t.grey);
    put_field(out, "flatten", t.flatten);
    put_field(out, "detect", t.detect);
    put_field(out, "field", t.field);
    put_field(out, "warp", t.warp);
    put_field(out, "write", t.write, true);
    out += "},\n   \"staves\": [";
    for (std::size_t k = 0; k < p.staves.size(); ++k) {
      const StaveReport& s = p.staves[k];
      out += k ? ",\n    {" : "\n    {";
      put_int(out, "number", s.number);
      put_int(out, "left", s.left);
      put_int(out, "right", s.right);
      put_field(out, "spacing", s.spacing);
      put_field(out, "before", s.before);
      put_int(out, "after_columns", s.after_columns);
      put_field(out, "after_max", s.after_max);
      // after_rms closes the stave object; the centre curve is never written.
      put_field(out, "after_rms", s.after_rms, true);
      out += '}';
    }
    out += "]}";
  }
  // With no pages this yields {"pages": [ followed by a newline and ]}.
  out += "\n]}\n";
  return out;
}

}  // namespace stavefix
