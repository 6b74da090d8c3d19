// make_page: draws a synthetic scanned page of printed music with a known
// answer and writes it as a BMP, with its truth file on request.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "bmp/bmp.hpp"
#include "pagegen/pagegen.hpp"

namespace {

// Usage text for --help and errors.
void usage(std::FILE* f) {
  // Prints the whole option list to the stream it is given: main passes stdout for --help or -h,
  // and bad passes stderr before exiting with 2.
  std::fprintf(f,
               "usage: make_page out.bmp [options]\n"
               "  --truth FILE      write the stave truth as JSON\n"
               "  --a4              2480 x 3508 page (300 dpi), spacing 24, thickness 3\n"
               "  --width N --height N   page size\n"
               "  --staves N        1 to 60          --spacing S    5 to 100 px\n"
               "  --thickness T     1 to 12 px       --bits 1|8|24  file format (8)\n"
               "  --curl C          bow in px at the page edges\n"
               "  --skew DEG        skew in degrees\n"
               "  --spine S         extra curl in px at the left edge\n"
               "  --edge-curl E     extra curl in px at the right edge, all in its last fifth\n"
               "  --crease C        a fold's ridge C px high, sharp at its crest\n"
               "  --crease-at F     the fold's column as a share of the width (0.8)\n"
               "  --turn DEG        page turned: staves slope and stems and bar lines lean by DEG\n"
               "  --perspective DEG seen in perspective: verticals lean inward by up to DEG at the\n"
               "                    left and right edges, upright in the middle column\n"
               "  --rotate DEG      the finished page turned whole about its centre, clockwise,\n"
               "                    -180..180 (sides swapped near a quarter turn; the truth is\n"
               "                    the page's before the turn)\n"
               "  --wave A          wave amplitude in px\n"
               "  --blur B          gaussian sigma in px\n"
               "  --noise N         grey noise standard deviation\n"
               "  --paper P --ink I paper and ink grey 0..255\n"
               "  --seed N          random seed\n"
               "  --no-notes --no-text --no-indent --gaps --braces --short-last\n"
               "  --beam-runs       notes in running scales under steep beams across the lines\n"
               "  --crowd           chords packed above the lines on ledger lines, double beams\n"
               "  --mid-change      a double bar and a time signature in the middle of each stave\n"
               "  --shake D         camera shake: every stroke doubled D px lower (D/3 right)\n"
               "  --band B          a shadow band losing share B of the light (0..0.9)\n"
               "  --band-at F --band-height F   its middle row and height as shares of the page\n"
               "photo effects (tone only, the truth is unchanged; all off by default):\n"
               "  --light L         uneven light: white paper falls from 255 to L (1..255)\n"
               "  --light-angle DEG direction the light falls in: 0 left to right, 90 top down\n"
               "  --shadow S        gutter shadow: share of brightness lost at the gutter (0..0.95)\n"
               "  --shadow-width F  its falloff, as a share of the page width (0.12)\n"
               "  --shadow-side left|right   side of the gutter (left)\n"
               "  --margins L,T,R,B page inset in the frame by these px (or one value for all),\n"
               "                    on a textured table; staves only on the page\n"
               "  --background B    table grey (60)   --texture T  its texture amplitude (25)\n"
               "  --facing N        strip of N px at the frame edge showing a facing page's\n"
               "                    bent, cut-off staff lines (not in the truth)\n"
               "  --facing-side left|right   edge of the strip (left)\n"
               "  --facing-paper P  the facing page's paper grey (as this page's): a page\n"
               "                    turned from the light\n"
               "  --facing-edge G   a 2 px line of grey G along the strip's inner edge: the\n"
               "                    edge of a sheet lying on another\n"
               "  --photo           all of them at once, as a phone photo of a book: light 150\n"
               "                    at 30 degrees, shadow 0.55, paper 170, noise 8, page inset\n"
               "                    on the right, top and bottom, facing strip on the left;\n"
               "                    explicit options override it\n"
               "  (grey paper with noise: --paper 170 --noise 8; ink stays below the paper)\n"
               "colour (a 24-bit BMP):\n"
               "  --cast B,G,R      the light's share in blue, green and red (0..1 each):\n"
               "                    0.8,0.93,1 a warm lamp\n"
               "  --pen N           a stroke of red ink through stave N (from 0), two\n"
               "                    spacings above its centre to two below\n");
}

// Parses a whole argument as a double; false if anything is left over.
bool to_double(const char* s, double& v) {
  // strtod alone accepts a leading number and ignores the rest, so three checks reject more: end
  // == s catches an empty or non-numeric argument, *end != '\0' catches trailing text ("3px"
  // fails), and errno catches a value out of range.
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s, &end);
  return end != s && *end == '\0' && errno == 0;
}

// Parses a whole argument as an int.
bool to_int(const char* s, int& v) {
  // Parses through long and then checks the range, since long can be wider than int; the bounds
  // accept -2147483647 to 2147483647, with the same empty, trailing-text and errno checks as
  // to_double.
  char* end = nullptr;
  errno = 0;
  long l = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || errno != 0 || l < -2147483647L || l > 2147483647L) return false;
  v = static_cast<int>(l);
  return true;
}

// Parses "left" or "right" into right.
bool to_side(const char* s, bool& right) {
  // right is written before the check, so any input other than "right" leaves it false; the result
  // is true only for exactly "right" or "left", so "Right" is rejected.
  right = std::strcmp(s, "right") == 0;
  return right || std::strcmp(s, "left") == 0;
}

// Parses margins "L,T,R,B" or a single value for all four.
bool to_margins(const char* s, stavefix::pagegen::PageParams& p) {
  // Each comma-separated part must be a whole non-negative int, and an empty part fails to_int.
  // One part sets all four margins ("10" gives 10,10,10,10); four parts go in L,T,R,B order; two,
  // three or five parts fail ("1,2,3" fails). p changes only on success.
  int m[4];
  int n = 0;
  std::string text = s;
  size_t at = 0;
  while (true) {
    size_t comma = text.find(',', at);
    std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // The n == 4 test comes before the parse so a fifth part fails instead of writing past m[3].
    if (n == 4 || !to_int(part.c_str(), m[n]) || m[n] < 0) return false;
    ++n;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (n == 1) m[1] = m[2] = m[3] = m[0];
  else if (n != 4) return false;
  p.margin_left = m[0];
  p.margin_top = m[1];
  p.margin_right = m[2];
  p.margin_bottom = m[3];
  return true;
}

// Parses "b,g,r", three shares 0..1.
bool to_cast(const char* text, double cast[3]) {
  // The negated range test also rejects NaN. After each of the first two values the next character
  // must be a comma, so "0.8,0.93" fails at its second value and "0.8;0.9;1" fails at its first.
  char* end = nullptr;
  const char* at = text;
  for (int c = 0; c < 3; ++c) {
    errno = 0;
    cast[c] = std::strtod(at, &end);
    if (end == at || errno != 0 || !(cast[c] >= 0.0 && cast[c] <= 1.0)) return false;
    if (c < 2 && *end != ',') return false;
    at = end + 1;
  }
  // Only the third value may end the string; "1,1,1,x" fails here.
  return *end == '\0';
}

// Reports a bad command line and returns the exit status for it.
int bad(const std::string& msg) {
  // Every command-line fault exits with 2, while file write failures in main exit with 1.
  std::fprintf(stderr, "make_page: %s\n", msg.c_str());
  usage(stderr);
  return 2;
}

}  // namespace

// Control goes in order: scan for help, apply --a4, parse every option, fill in the photo preset,
// validate with check_params, render, write the BMP, then write the optional truth.
int main(int argc, char** argv) {
  using stavefix::pagegen::PageParams;
  PageParams p;
  std::string out, truth;
  int bits = 8;
  stavefix::pagegen::Ink ink;
  bool colour = false;
  // Help is found in its own pass first, so --help anywhere wins even over options that would fail
  // to parse.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage(stdout);
      return 0;
    }
  // The preset first, so that explicit options override it wherever they stand.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--a4") == 0) {
      // --a4 sets only these four values before the parse loop runs, so --width, --height,
      // --spacing or --thickness given anywhere on the line replaces them.
      p.width = 2480;
      p.height = 3508;
      p.spacing = 24.0;
      p.thickness = 3.0;
    }
  // The photo preset depends on the page size and spacing, so it is applied
  // after parsing, to every effect not given explicitly.
  bool photo = false;
  // Records every valued option that was seen; only the photo fill-in reads it, to leave explicit
  // values alone.
  std::set<std::string> given;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Skipped because the earlier pass applied it; without this it would reach the valued branch
    // and swallow the next argument as its value.
    if (a == "--a4") continue;
    if (a == "--photo") {
      photo = true;
      continue;
    }
    if (a == "--no-notes") p.notes = false;
    else if (a == "--no-text") p.text = false;
    else if (a == "--no-indent") p.indent_first = false;
    else if (a == "--gaps") p.gaps = true;
    else if (a == "--braces") p.braces = true;
    else if (a == "--short-last") p.short_last = true;
    else if (a == "--beam-runs") p.beam_runs = true;
    else if (a == "--crowd") p.crowd = true;
    else if (a == "--mid-change") p.mid_change = true;
    else if (a.rfind("--", 0) == 0) {
      // Any other "--" word is taken as valued before its name is checked, so an unknown option in
      // last place reports a missing value, not an unknown option.
      if (i + 1 >= argc) return bad("missing value after " + a);
      const char* v = argv[++i];
      given.insert(a);
      int n = 0;
      bool ok = true;
      if (a == "--truth") truth = v;
      else if (a == "--width") ok = to_int(v, p.width);
      else if (a == "--height") ok = to_int(v, p.height);
      else if (a == "--staves") ok = to_int(v, p.staves);
      else if (a == "--bits") ok = to_int(v, bits) && (bits == 1 || bits == 8 || bits == 24);
      else if (a == "--paper") ok = to_int(v, p.paper);
      else if (a == "--ink") ok = to_int(v, p.ink);
      else if (a == "--seed") {
        // Requiring n >= 0 keeps the cast to uint32 value-preserving; as a result seeds above
        // 2147483647 cannot be given.
        ok = to_int(v, n) && n >= 0;
        p.seed = static_cast<std::uint32_t>(n);
      } else if (a == "--spacing") ok = to_double(v, p.spacing);
      else if (a == "--thickness") ok = to_double(v, p.thickness);
      else if (a == "--curl") ok = to_double(v, p.curl);
      else if (a == "--skew") ok = to_double(v, p.skew_deg);
      else if (a == "--spine") ok = to_double(v, p.spine);
      else if (a == "--edge-curl") ok = to_double(v, p.edge_curl);
      else if (a == "--crease") ok = to_double(v, p.crease);
      else if (a == "--crease-at") ok = to_double(v, p.crease_at);
      else if (a == "--turn") ok = to_double(v, p.turn_deg);
      else if (a == "--perspective") ok = to_double(v, p.perspective_deg);
      else if (a == "--shake") ok = to_double(v, p.shake);
      else if (a == "--band") ok = to_double(v, p.band);
      else if (a == "--band-at") ok = to_double(v, p.band_at);
      else if (a == "--band-height") ok = to_double(v, p.band_height);
      else if (a == "--rotate") ok = to_double(v, p.rotate_deg);
      else if (a == "--wave") ok = to_double(v, p.wave);
      else if (a == "--blur") ok = to_double(v, p.blur);
      else if (a == "--noise") ok = to_double(v, p.noise);
      else if (a == "--light") ok = to_int(v, p.light);
      else if (a == "--light-angle") ok = to_double(v, p.light_angle);
      else if (a == "--shadow") ok = to_double(v, p.shadow);
      else if (a == "--shadow-width") ok = to_double(v, p.shadow_width);
      else if (a == "--shadow-side") ok = to_side(v, p.shadow_right);
      else if (a == "--margins") ok = to_margins(v, p);
      else if (a == "--background") ok = to_int(v, p.background);
      else if (a == "--texture") ok = to_double(v, p.texture);
      else if (a == "--facing") ok = to_int(v, p.facing);
      else if (a == "--facing-side") ok = to_side(v, p.facing_right);
      else if (a == "--facing-paper") ok = to_int(v, p.facing_paper);
      else if (a == "--facing-edge") ok = to_int(v, p.facing_edge);
      else if (a == "--cast") ok = colour = to_cast(v, ink.cast);
      else if (a == "--pen") ok = colour = to_int(v, ink.stave) && ink.stave >= 0;
      else return bad("unknown option " + a);
      // colour is set through ok for --cast and --pen, so either valid option switches output to a
      // 24-bit colour BMP; a failed value returns here before colour is used.
      if (!ok) return bad("bad value '" + std::string(v) + "' for " + a);
    } else if (out.empty()) {
      // The first bare argument is the output path; a second one is an error.
      out = a;
    } else {
      return bad("more than one output file: " + a);
    }
  }
  if (out.empty()) return bad("no output file");
  // The preset runs on a copy made after parsing, so it sees the final width, height and spacing,
  // including --a4 and explicit sizes.
  if (photo) {
    using stavefix::pagegen::PageParams;
    PageParams q = p;
    stavefix::pagegen::photo_preset(q);
    // Each effect of the preset with the option that overrides it.
    struct Field {
      const char* option;
      void (*take)(PageParams& to, const PageParams& from);
    };
    // One entry per effect, with --margins covering all four margin fields; only these fields are
    // copied from q, so anything else photo_preset sets in q is not applied.
    const Field fields[] = {
        {"--light", [](PageParams& t, const PageParams& f) { t.light = f.light; }},
        {"--light-angle", [](PageParams& t, const PageParams& f) { t.light_angle = f.light_angle; }},
        {"--shadow", [](PageParams& t, const PageParams& f) { t.shadow = f.shadow; }},
        {"--shadow-width", [](PageParams& t, const PageParams& f) { t.shadow_width = f.shadow_width; }},
        {"--shadow-side", [](PageParams& t, const PageParams& f) { t.shadow_right = f.shadow_right; }},
        {"--paper", [](PageParams& t, const PageParams& f) { t.paper = f.paper; }},
        {"--noise", [](PageParams& t, const PageParams& f) { t.noise = f.noise; }},
        {"--margins",
         [](PageParams& t, const PageParams& f) {
           t.margin_left = f.margin_left;
           t.margin_top = f.margin_top;
           t.margin_right = f.margin_right;
           t.margin_bottom = f.margin_bottom;
         }},
        {"--background", [](PageParams& t, const PageParams& f) { t.background = f.background; }},
        {"--texture", [](PageParams& t, const PageParams& f) { t.texture = f.texture; }},
        {"--facing", [](PageParams& t, const PageParams& f) { t.facing = f.facing; }},
        {"--facing-side", [](PageParams& t, const PageParams& f) { t.facing_right = f.facing_right; }},
        {"--facing-paper", [](PageParams& t, const PageParams& f) { t.facing_paper = f.facing_paper; }},
        {"--facing-edge", [](PageParams& t, const PageParams& f) { t.facing_edge = f.facing_edge; }},
    };
    // An option given on the command line keeps its parsed value; every other listed effect takes
    // the preset's value.
    for (const Field& f : fields)
      if (!given.count(f.option)) f.take(p, q);
  }
  // check_params returns an empty string when the parameters are acceptable; other range checks,
  // beyond bits, seed, margins, cast and pen, are left to it, and a message here also exits with
  // 2.
  std::string why = stavefix::pagegen::check_params(p);
  if (!why.empty()) return bad(why);
  stavefix::pagegen::Page page = stavefix::pagegen::make_page(p);
  if (colour) {
    // The colour picture holds three bytes per pixel in blue, green, red order, so a row is 3 *
    // width bytes; this path ignores --bits.
    std::vector<std::uint8_t> bgr = stavefix::pagegen::colour_picture(page, ink);
    const stavefix::PixelRows rows{bgr.data(), 3 * static_cast<std::ptrdiff_t>(page.width)};
    if (stavefix::write_bmp(out.c_str(), rows, page.width, page.height, 0) != 0) {
      std::fprintf(stderr, "make_page: cannot write %s\n", out.c_str());
      return 1;
    }
  } else if (!stavefix::pagegen::write_page_bmp(page, out, bits)) {
    std::fprintf(stderr, "make_page: cannot write %s\n", out.c_str());
    return 1;
  }
  // The truth is written only after the image succeeds; if it fails, the image file stays on disk
  // and the exit status is still 1.
  if (!truth.empty() && !stavefix::pagegen::save_truth(page, truth)) {
    std::fprintf(stderr, "make_page: cannot write %s\n", truth.c_str());
    return 1;
  }
  return 0;
}
