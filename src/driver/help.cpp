// The --help and --version texts; the usage line is the one the tool has
// always printed.
#include "driver/help.hpp"

#include "core/diagnostics.hpp"

#ifndef STAVEFIX_VERSION
// The fallback when the build defines no STAVEFIX_VERSION; print_version then prints "stavefix 0".
#define STAVEFIX_VERSION "0"
#endif

namespace stavefix {

namespace {

// USAGE holds two %s conversions, one on each line, so every caller passes the program name twice.
// The first line is the single-file or series form with optional tilts, the second the -o form for
// many inputs.
const char* const USAGE =
    "Usage : %s [options] input output [tiltL tiltR]\n"
    "        %s [options] -o OUTDIR|FILE.pdf|FILE.tif INPUT...\n";

}  // namespace

/// Exactly the lines of a wrong command line.
void usage_message(const char* prog) { diag(USAGE, prog, prog); }

// Writes to the stream the caller gives. run_command uses stdout for -h, while a wrong command
// line goes through usage_message to the diagnostic route instead, so the two stay apart.
void print_usage(std::FILE* to, const char* prog) {
  // prog is passed as an argument rather than joined into the format, so a '%' in the program's
  // path is printed as it stands.
  std::fprintf(to, USAGE, prog, prog);
}

/// One screen; options and statuses as parse_options and run give them.
void print_help(std::FILE* to, const char* prog) {
  // --help opens with the same two usage lines -h prints, and the rest of the screen follows them.
  print_usage(to, prog);
  // The five %s in the Examples section take the five prog arguments at the end, in order, so
  // adding or removing an example means changing the argument list too. The text restates
  // parse_options' limits and defaults (quality 1 to 100 with 90, --format's five names,
  // --compress fast or best, --threads 0 for every core) and run's exit statuses 0, 1 and 2. A
  // change to any of them has to be mirrored here.
  std::fprintf(to,
               "\n"
               "Straightens the staves of scanned pages of printed music: finds every\n"
               "five-line stave, follows it across the page and resamples the page so\n"
               "that every stave comes out level. Pages are written in 8-bit grey, or\n"
               "in colour with --colour.\n"
               "\n"
               "Modes:\n"
               "  single file  input is an existing file of any name (told by content);\n"
               "               every page of it is straightened.\n"
               "  series       input is a name without a file ending in 1 to 4 digits:\n"
               "               page1 reads page1.bmp, page2.bmp, ... (or .png, .tif, .jpg,\n"
               "               .pdf) into out001.bmp, ... (out001.png for out.png) and ends\n"
               "               at the first number without a file (saying which later\n"
               "               numbers exist).\n"
               "  many inputs  -o OUTDIR: every file named and every picture and PDF in the\n"
               "               folders named (and their folders, any case of extension)\n"
               "               into OUTDIR with the same relative names, as --format says\n"
               "               (png; a PDF's pages as name-001.png ...; tif or pdf: one\n"
               "               file an input). OUTDIR/stavefix-report.jsonl and .csv record\n"
               "               every page; a run again does only the pages whose output is\n"
               "               missing, that failed, or whose input or options changed.\n"
               "               -o FILE.pdf or FILE.tif: every page into that one file.\n"
               "               A folder and an output (FOLDER OUTDIR) is the same as -o.\n"
               "\n"
               "Formats, told by content on input and by extension on output:\n"
               "  in   BMP, PNG (any depth, palette, alpha), TIFF (every page; G3/G4,\n"
               "       grey, RGB, palette, tiles), JPEG (EXIF orientation applied),\n"
               "       PDF (every page, rendered at its scan's resolution, else 300 dpi)\n"
               "  out  .bmp (also for a name without extension), .png, .tif/.tiff, .jpg/.jpeg\n"
               "       and .pdf; other extensions are refused. A file of many pages gives\n"
               "       one .tif or .pdf, or numbered out001.png, out002.png ...\n"
               "\n"
               "Arguments and options (anywhere among the file names):\n"
               "  tiltL tiltR       horizontal shear in percent moving the corners inward,\n"
               "                    from -25 to 25\n"
               "  --dpi N           render PDF pages at N dots per inch; also the output's\n"
               "                    resolution when the input records none\n"
               "  --show FILE.png   the page as read, in colour, with every stave found drawn\n"
               "                    (numbered for many pages and in a series)\n"
               "  --colour          keep the colours of a colour page (24-bit BMP; colour\n"
               "                    PNG, TIFF, JPEG and PDF); a grey page stays grey; with\n"
               "                    --clean, --crop and --document, not with --bw\n"
               "  --quality N       JPEG quality, 1 to 100 (90): .jpg files and the JPEG\n"
               "                    pages of a PDF (pages read from JPEG stay JPEG)\n"
               "  --compress fast|best  lossless compression: fast (default) or smallest\n"
               "  --report FILE.json  a record of every page: its staves, how level they\n"
               "                    were and are, the stages' times and messages\n"
               "  --threads N       threads for every stage (0, the default: every core;\n"
               "                    the output is the same for every count)\n"
               "  --clean           even white paper: the paper's level divided out, ink\n"
               "                    keeps its tone\n"
               "  --bw              black and white (cleaned first): only 0 and 255\n"
               "  --crop [music]    keep the sheet of paper (cut off table and facing page);\n"
               "                    --crop music keeps the staves and their text\n"
               "  --upright         stems and bar lines stand square to the level staves\n"
               "                    (a turned page, one seen in perspective); the tilts\n"
               "                    add to it\n"
               "  --document        --clean, --crop and --upright (with --bw: black and\n"
               "                    white)\n"
               "  --in-place        let the output be the input file itself (else refused:\n"
               "                    the page as it came would be lost)\n"
               "  -o OUT            many inputs into folder OUT, or into one .pdf or .tif\n"
               "  --format F        the outputs under -o OUTDIR: png (default), tif, pdf,\n"
               "                    jpg or bmp\n"
               "  --plan, --jobs FILE  for a cluster (python3 -m stavefix.cluster): the\n"
               "                    pages of an -o run as JSON Lines; straighten such lines\n"
               "  --help, --version this text; the version\n"
               "  --                ends the options (for a file name starting with --)\n"
               "\n"
               "Exit status: 0 done, 1 failure (a page not read or not written),\n"
               "2 wrong command line (option, tilt, output extension).\n"
               "\n"
               "Examples:\n"
               "  %s scan.bmp straight.bmp\n"
               "  %s page1 out                  (page1.bmp ... into out001.bmp ...)\n"
               "  %s --dpi 400 score.pdf straight.pdf\n"
               "  %s --document --bw photo.jpg page.png\n"
               "  %s --document -o straight phone-photos/ book.pdf\n",
               prog, prog, prog, prog, prog);
}

/// The project's version as the build gives it.
void print_version(std::FILE* to) { std::fprintf(to, "stavefix %s\n", STAVEFIX_VERSION); }

}  // namespace stavefix
