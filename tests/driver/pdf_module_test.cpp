// The built tool's PDF support, which it loads on first use: the executable
// reads and writes PDF through its module with the same bytes as the PDF code
// linked in, and without a loadable module a PDF run fails with one line and
// no output while other formats still work.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "pagegen/pagegen.hpp"
#include "small_music.hpp"
#include "tool_run.hpp"

using namespace stavefix;
namespace fs = std::filesystem;
using testtool::run_tool;

namespace {

const std::string kMessage = "Cannot load PDF support: ";

/* Whole file, empty when missing. */
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

struct ExeRun {
  int status;
  std::string err;
};

class ToolPdf : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testtool::scratch("tool_pdf");
    // A small page of music, slightly bent, as PDF and as BMP, both made by
    // the writers linked into this test.
    const pagegen::PageParams p = testtool::small_music();
    const pagegen::Page pg = pagegen::make_page(p);
    for (const char* name : {"in.pdf", "in.bmp"}) {
      auto w = make_page_writer(output_format(name), path(name));
      ASSERT_TRUE(w->add_page(GreyPage{pg.grey.data(), p.width, p.height, static_cast<std::size_t>(p.width), 150}));
      ASSERT_TRUE(w->commit());
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs an executable on an input and an output in the folder: exit status
  // and what it printed on standard error.
  ExeRun run_exe(const std::string& exe, const std::string& in, const std::string& out) const {
    const std::string cmd = "'" + exe + "' '" + path(in) + "' '" + path(out) + "' >/dev/null 2>'" + path("err") + "'";
    const int st = std::system(cmd.c_str());
    ExeRun r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(path("err"))};
    fs::remove(path("err"));
    return r;
  }

  fs::path dir_;
};

}  // namespace

// PDF in and PDF out through the module give the bytes of the linked-in PDF
// code, and the PDF the tool wrote reads back as a page of the right size.
TEST_F(ToolPdf, ReadsAndWritesPdfLikeTheLinkedCode) {
  ExeRun r = run_exe(STAVEFIX_EXE, "in.pdf", "exe_from_pdf.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_tool({path("in.pdf"), path("lib_from_pdf.bmp")}).status, 0);
  EXPECT_EQ(slurp(path("exe_from_pdf.bmp")), slurp(path("lib_from_pdf.bmp")));

  r = run_exe(STAVEFIX_EXE, "in.bmp", "exe_from_bmp.pdf");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_tool({path("in.bmp"), path("lib_from_bmp.pdf")}).status, 0);
  EXPECT_EQ(slurp(path("exe_from_bmp.pdf")), slurp(path("lib_from_bmp.pdf")));

  // PDF to PDF: the same bytes too, and poppler reads back one page of the
  // size and resolution of the linked code's PNG of it.
  r = run_exe(STAVEFIX_EXE, "in.pdf", "exe_from_pdf.pdf");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_tool({path("in.pdf"), path("lib_from_pdf.pdf")}).status, 0);
  ASSERT_EQ(run_tool({path("in.pdf"), path("lib_from_pdf.png")}).status, 0);
  EXPECT_EQ(slurp(path("exe_from_pdf.pdf")), slurp(path("lib_from_pdf.pdf")));
  std::vector<DecodedPage> got;
  testing::internal::CaptureStderr();
  for (const char* name : {"exe_from_pdf.pdf", "lib_from_pdf.png"}) {
    auto src = open_pages(path(name).c_str(), ReadOptions{});
    if (!src || src->page_count() != 1) break;
    got.emplace_back();
    if (!src->decode(0, &got.back())) break;
  }
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0].dpi, 150, 0.01);
  EXPECT_EQ(got[1].dpi, 150);
  EXPECT_EQ(got[0].width, got[1].width);
  EXPECT_EQ(got[0].height, got[1].height);
}

// The tool alone in a folder (no module beside it) or beside a file of the
// module's name that is no library: PDF in or out fails with one line and
// writes nothing; BMP to BMP needs no module.
TEST_F(ToolPdf, WithoutALoadableModulePdfFailsCleanly) {
  const std::string module_name = fs::path(PDF_MODULE_INSTALLED).filename().string();
  ASSERT_TRUE(fs::exists(fs::path(STAVEFIX_EXE).parent_path() / module_name)) << "the build puts it beside the tool";
  struct Case {
    const char* what;
    bool broken_file;
  };
  for (const Case& c : {Case{"no module", false}, Case{"a broken module", true}}) {
    SCOPED_TRACE(c.what);
    if (!c.broken_file && fs::exists(PDF_MODULE_INSTALLED)) continue;  // the installed one would load
    const fs::path alone = dir_ / c.what;
    fs::create_directories(alone);
    const std::string exe = (alone / "stavefix").string();
    fs::copy_file(STAVEFIX_EXE, exe);
    if (c.broken_file) std::ofstream(alone / module_name) << "not a shared library\n";

    for (const char* io : {"in.pdf>out.bmp", "in.bmp>out.pdf"}) {
      const std::string s(io);
      const std::string in = s.substr(0, s.find('>')), out = s.substr(s.find('>') + 1);
      const ExeRun r = run_exe(exe, in, out);
      EXPECT_EQ(r.status, 1) << io;
      const std::size_t at = r.err.find(kMessage);
      ASSERT_NE(at, std::string::npos) << io << ": " << r.err;
      EXPECT_EQ(r.err.find(kMessage, at + 1), std::string::npos) << "one line: " << r.err;
      EXPECT_EQ(r.err.back(), '\n');
      // A broken module beside the tool is the one reported.
      if (c.broken_file) {
        EXPECT_NE(r.err.find((alone / module_name).string()), std::string::npos) << r.err;
      }
      EXPECT_FALSE(fs::exists(path(out))) << io;
    }
    const ExeRun r = run_exe(exe, "in.bmp", "out.bmp");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(kMessage), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(path("out.bmp")));
    fs::remove(path("out.bmp"));
  }
}
