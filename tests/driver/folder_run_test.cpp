// Many inputs in one run (-o): a folder of mixed pages with gaps, odd names
// and a damaged file; the outputs against single-file runs of the same
// inputs; the report; the resume rule; one file of every page; the plan and
// its jobs; and the command line's forms around them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/batch_inputs.hpp"
#include "driver/batch_record.hpp"
#include "codec/page_source.hpp"
#include "codec/page_writer.hpp"
#include "pagegen/pagegen.hpp"
#include "small_music.hpp"
#include "tool_run.hpp"

using namespace stavefix;
namespace fs = std::filesystem;
using testtool::Outcome;
using testtool::run_tool;

namespace {

std::string bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

long long mtime_ns(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

/// The report's records by "input page".
std::map<std::string, PageRecord> report(const fs::path& jsonl) {
  std::map<std::string, PageRecord> m;
  std::ifstream in(jsonl);
  std::string line;
  PageRecord r;
  while (std::getline(in, line)) {
    EXPECT_TRUE(parse_record(line, &r)) << line;
    m[r.input + " " + std::to_string(r.page)] = r;
  }
  return m;
}

class FolderRun : public testing::Test {
 protected:
  // in/: IMG_2041.JPG, IMG_2045.JPG (a gap), sub/odd name (1).png,
  // book.pdf (two pages of different widths), broken.png (cut short),
  // notes.txt and .hidden.png (left out).
  static void SetUpTestSuite() {
    dir_ = testtool::scratch("folder_run");
    fs::create_directories(dir_ / "in" / "sub");
    pagegen::PageParams p = testtool::small_music();
    const pagegen::Page a = pagegen::make_page(p);
    p.width = 560;
    p.seed = 5;
    const pagegen::Page b = pagegen::make_page(p);
    auto write = [](const std::string& path, const std::vector<const pagegen::Page*>& pages) {
      OutFormat f = OutFormat::png;
      const std::string ext = fs::path(path).extension().string();
      if (ext == ".JPG") f = OutFormat::jpeg;
      if (ext == ".pdf") f = OutFormat::pdf;
      auto w = make_page_writer(f, path);
      ASSERT_TRUE(w);
      for (const pagegen::Page* pg : pages)
        ASSERT_TRUE(w->add_page(GreyPage{pg->grey.data(), pg->width, pg->height,
                                         static_cast<std::size_t>(pg->width), 150.0}));
      ASSERT_TRUE(w->commit());
    };
    testing::internal::CaptureStderr();
    write((dir_ / "in/IMG_2041.JPG").string(), {&a});
    write((dir_ / "in/IMG_2045.JPG").string(), {&b});
    write((dir_ / "in/sub/odd name (1).png").string(), {&b});
    write((dir_ / "in/book.pdf").string(), {&a, &b});
    write((dir_ / "whole.png").string(), {&a});
    testing::internal::GetCapturedStderr();
    const std::string png = bytes(dir_ / "whole.png");
    std::ofstream(dir_ / "in/broken.png", std::ios::binary) << png.substr(0, png.size() / 2);
    fs::copy_file(dir_ / "whole.png", dir_ / "in/.hidden.png");
    std::ofstream(dir_ / "in/notes.txt") << "shopping list";
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void TearDown() override { fs::remove_all(dir_ / "out"); }

  static std::string in(const std::string& name) { return (dir_ / "in" / name).string(); }
  static fs::path out(const std::string& name) { return dir_ / "out" / name; }
  // The single-file run of one input, its output's bytes (page k of many: ref00k.png).
  static std::string single(const std::string& input, const std::string& page = "") {
    const Outcome o = run_tool({input, (dir_ / "ref.png").string()});
    EXPECT_EQ(o.status, 0) << o.err;
    const fs::path made = dir_ / (page.empty() ? "ref.png" : "ref" + page + ".png");
    std::string b = bytes(made);
    EXPECT_FALSE(b.empty()) << made;
    for (const char* f : {"ref.png", "ref001.png", "ref002.png"}) fs::remove(dir_ / f);
    return b;
  }

  static fs::path dir_;
};

fs::path FolderRun::dir_;

}  // namespace

TEST_F(FolderRun, EveryPageWrittenAsASingleRunWouldWriteIt) {
  const Outcome o = run_tool({"-o", (dir_ / "out").string(), (dir_ / "in").string()});
  EXPECT_EQ(o.status, 1) << o.err;  // the broken file fails the run, after every other page
  const std::vector<std::pair<std::string, std::string>> written = {
      {"IMG_2041.png", single(in("IMG_2041.JPG"))},
      {"IMG_2045.png", single(in("IMG_2045.JPG"))},
      {"sub/odd name (1).png", single(in("sub/odd name (1).png"))},
      {"book-001.png", single(in("book.pdf"), "001")},
      {"book-002.png", single(in("book.pdf"), "002")},
  };
  for (const auto& [name, expected] : written) EXPECT_EQ(bytes(out(name)), expected) << name;
  EXPECT_FALSE(fs::exists(out("broken.png")));
  EXPECT_FALSE(fs::exists(out(".hidden.png")));
  EXPECT_NE(o.err.find("Skipped 1 file that is no picture or PDF by name\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Progress: 6 of 6 pages done, 1 failed, 0 left\n"), std::string::npos) << o.err;

  // Every page in the report, with its status and staves; the CSV has the same rows.
  const auto r = report(out("stavefix-report.jsonl"));
  ASSERT_EQ(r.size(), 6u);
  const std::string base = (dir_ / "in").string() + "/";
  for (const char* page : {"IMG_2041.JPG 1", "IMG_2045.JPG 1", "sub/odd name (1).png 1", "book.pdf 1", "book.pdf 2"}) {
    const PageRecord& rec = r.at(base + page);
    EXPECT_EQ(rec.status, "written") << page;
    EXPECT_EQ(rec.staves, 4) << page;
    EXPECT_GT(rec.seconds, 0.0) << page;
  }
  EXPECT_EQ(r.at(base + "book.pdf 2").output, "book-002.png");
  EXPECT_EQ(r.at(base + "book.pdf 2").pages, 2);
  const PageRecord& broken = r.at(base + "broken.png 1");
  EXPECT_EQ(broken.status, "failed");
  EXPECT_FALSE(broken.messages.empty());
  std::ifstream csv(out("stavefix-report.csv"));
  std::string header;
  std::getline(csv, header);
  EXPECT_EQ(header, "input,page,pages,output,status,staves,seconds,size,mtime_ns,settings,messages\r");
}

// A second run redoes only what is missing, failed or changed: nothing
// written again for the rest, the same bytes for what is redone.
TEST_F(FolderRun, SecondRunDoesOnlyWhatIsLeft) {
  const std::string outdir = (dir_ / "out").string();
  run_tool({"-o", outdir, (dir_ / "in").string()});
  const std::string page2 = bytes(out("book-002.png"));
  std::map<std::string, long long> stamp;
  for (const char* f : {"IMG_2041.png", "IMG_2045.png", "book-001.png", "book-002.png"}) stamp[f] = mtime_ns(out(f));

  Outcome o = run_tool({"-o", outdir, (dir_ / "in").string()});
  EXPECT_EQ(o.status, 1);  // the broken file is tried again and fails again
  EXPECT_NE(o.err.find("5 pages done before, kept; 1 to do\n"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("Read: " + in("IMG")), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("Read: " + in("book")), std::string::npos) << o.err;
  for (const auto& [f, t] : stamp) EXPECT_EQ(mtime_ns(out(f)), t) << f;
  EXPECT_EQ(report(out("stavefix-report.jsonl")).size(), 6u);  // one record a page, not one a run

  // A lost output (a stopped run's temporary file beside it), and an input
  // that changed: only those pages, and no temporary file left.
  fs::remove(out("book-002.png"));
  std::ofstream(out(".book-002.png.a1B2c3")) << "half a page";
  fs::copy_file(in("IMG_2045.JPG"), dir_ / "keep.JPG", fs::copy_options::overwrite_existing);
  fs::copy_file(in("IMG_2041.JPG"), in("IMG_2045.JPG"), fs::copy_options::overwrite_existing);
  o = run_tool({"-o", outdir, (dir_ / "in").string()});
  fs::copy_file(dir_ / "keep.JPG", in("IMG_2045.JPG"), fs::copy_options::overwrite_existing);
  EXPECT_NE(o.err.find("3 pages done before, kept; 3 to do\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("Read: " + in("book.pdf") + " ... "), std::string::npos) << o.err;
  EXPECT_EQ(bytes(out("book-002.png")), page2);  // page 2 alone, the same bytes
  EXPECT_FALSE(fs::exists(out(".book-002.png.a1B2c3")));
  EXPECT_EQ(mtime_ns(out("book-001.png")), stamp["book-001.png"]);
  EXPECT_EQ(bytes(out("IMG_2045.png")), bytes(out("IMG_2041.png")));

  // Other options shape other outputs: every page again.
  o = run_tool({"--bw", "-o", outdir, (dir_ / "in").string()});
  EXPECT_EQ(o.err.find("done before, kept"), std::string::npos) << o.err;
  for (const auto& [f, t] : stamp) EXPECT_NE(mtime_ns(out(f)), t) << f;
}

// Two inputs whose outputs meet (a PDF's second page and a file of that
// name): the second fails, the first is written, nothing is written over.
TEST_F(FolderRun, OutputNamesThatMeetFailTheLaterPage) {
  fs::copy_file(in("IMG_2041.JPG"), dir_ / "book-002.JPG", fs::copy_options::overwrite_existing);
  const Outcome o = run_tool({"-o", (dir_ / "out").string(), in("book.pdf"), (dir_ / "book-002.JPG").string()});
  fs::remove(dir_ / "book-002.JPG");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Cannot write " + out("book-002.png").string() + ": it is the output of " + in("book.pdf") +
                       " too\n"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(bytes(out("book-002.png")), single(in("book.pdf"), "002"));
  EXPECT_NE(o.err.find("Progress: 3 of 3 pages done, 1 failed, 0 left\n"), std::string::npos) << o.err;
}

// -o FILE.pdf: every page of every input, in the order given, in one file.
TEST_F(FolderRun, OneFileOfEveryPageInOrder) {
  fs::create_directories(dir_ / "out");
  const std::string pdf = out("all.pdf").string();
  const Outcome o = run_tool({in("book.pdf"), in("IMG_2041.JPG"), "-o", pdf, in("sub")});
  EXPECT_EQ(o.status, 0) << o.err;
  testing::internal::CaptureStderr();
  auto src = open_pages(pdf.c_str(), ReadOptions{});
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(src);
  ASSERT_EQ(src->page_count(), 4);
  std::vector<int> widths;
  for (int k = 0; k < 4; ++k) {
    DecodedPage page;
    ASSERT_TRUE(src->decode(k, &page));
    widths.push_back(page.width);
  }
  EXPECT_EQ(widths, (std::vector<int>{620, 560, 620, 560}));
  EXPECT_EQ(report(out("all-report.jsonl")).size(), 4u);
  // The one file inside a folder it reads is no input of its own run.
  const std::string inside = in("sub/all.pdf");
  for (int run = 0; run < 2; ++run) {
    const Outcome twice = run_tool({"-o", inside, in("sub")});
    EXPECT_EQ(twice.status, 0) << twice.err;
    EXPECT_NE(twice.err.find("Summary: 1 page, 1 written"), std::string::npos) << twice.err;
  }
  fs::remove(inside);
  fs::remove(in("sub/all-report.jsonl"));
  fs::remove(in("sub/all-report.csv"));
  // A folder and a .pdf as the two names are the same run.
  const Outcome again = run_tool({(dir_ / "in" / "sub").string(), out("sub.pdf").string()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(fs::exists(out("sub.pdf")));
}

// --format tif: one file an input, every page of a PDF in it; its plan lines
// name that one file, and the jobs write the same bytes.
TEST_F(FolderRun, FormatTifGivesOneFileAnInput) {
  const std::string outdir = (dir_ / "out").string();
  Outcome o = run_tool({"--format", "tif", "-o", outdir, in("book.pdf"), in("IMG_2041.JPG")});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists(out("IMG_2041.tif")));
  EXPECT_FALSE(fs::exists(out("book-001.tif")));
  testing::internal::CaptureStderr();
  auto src = open_pages(out("book.tif").c_str(), ReadOptions{});
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(src);
  EXPECT_EQ(src->page_count(), 2);
  const std::string whole = bytes(out("book.tif"));
  fs::remove(out("book.tif"));
  o = run_tool({"--format", "tif", "--plan", "-o", outdir, in("book.pdf"), in("IMG_2041.JPG")});
  std::string book;
  std::istringstream plan(o.out);
  PageRecord r;
  for (std::string line; std::getline(plan, line);) {
    ASSERT_TRUE(parse_record(line, &r)) << line;
    if (r.input != in("book.pdf")) continue;
    EXPECT_EQ(r.output, "book.tif");
    EXPECT_EQ(r.status, "todo");
    book += line + "\n";
  }
  const fs::path jobs = dir_ / "jobs.jsonl";
  std::ofstream(jobs) << book;
  o = run_tool({"--format=tif", "--jobs", jobs.string(), "-o", outdir});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(bytes(out("book.tif")), whole);
}

// --plan lists every page; --jobs straightens a plan's line into the same
// bytes as the run over the folder (a cluster's task).
TEST_F(FolderRun, PlanLinesRunAsJobs) {
  const std::string outdir = (dir_ / "out").string();
  Outcome o = run_tool({"--plan", "-o", outdir, (dir_ / "in").string()});
  EXPECT_EQ(o.status, 0) << o.err;
  std::vector<std::string> lines;
  std::istringstream plan(o.out);
  for (std::string line; std::getline(plan, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u);
  PageRecord job;
  std::string line2;
  for (const std::string& l : lines) {
    ASSERT_TRUE(parse_record(l, &job));
    EXPECT_EQ(job.status, "todo");
    if (job.output == "book-002.png") line2 = l;
  }
  ASSERT_FALSE(line2.empty());
  const fs::path jobs = dir_ / "jobs.jsonl";
  std::ofstream(jobs) << line2 << "\n";
  o = run_tool({"--jobs", jobs.string(), "-o", outdir});
  EXPECT_EQ(o.status, 0) << o.err;
  PageRecord done;
  ASSERT_TRUE(parse_record(o.out, &done)) << o.out;
  EXPECT_EQ(done.status, "written");
  EXPECT_EQ(done.page, 2);
  EXPECT_EQ(bytes(out("book-002.png")), single(in("book.pdf"), "002"));
  // A line planned with other options is refused.
  o = run_tool({"--jobs", jobs.string(), "--bw", "-o", outdir});
  EXPECT_EQ(o.status, 2);
}

TEST(FolderInputs, NaturalOrderAndNames) {
  const std::vector<std::string> sorted = {"IMG_2.jpg", "IMG_010.jpg", "IMG_10.jpg", "IMG_10b.jpg", "a", "page 2", "page10", "page10a"};
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_TRUE(natural_less(sorted[i], sorted[i + 1])) << sorted[i] << " < " << sorted[i + 1];
    EXPECT_FALSE(natural_less(sorted[i + 1], sorted[i])) << sorted[i + 1];
  }
  EXPECT_FALSE(natural_less("x1", "x1"));
  EXPECT_TRUE(natural_less("x01", "x1"));  // equal values: the longer spelling first, a strict order
  for (const char* yes : {"a.JPG", "b.jpeg", "c.Tiff", "d.PDF", "e.bmp", "f.png"}) EXPECT_TRUE(has_page_extension(yes));
  for (const char* no : {"a.txt", "b", ".png", "dir.png/x", "c.gif"}) EXPECT_FALSE(has_page_extension(no)) << no;

  const fs::path d = testtool::scratch("folder_inputs");
  fs::create_directories(d / "f" / "deep");
  fs::create_directories(d / "f" / "out");
  for (const char* f : {"f/a.jpg", "f/a.png", "f/deep/p10.png", "f/deep/p9.png", "f/out/x.png", "f/skip.doc", "g/a.jpg"}) {
    fs::create_directories((d / f).parent_path());
    std::ofstream(d / f) << "x";
  }
  const std::string f = (d / "f").string(), g = (d / "g/a.jpg").string();
  const InputList list = collect_inputs({f, g, f + "/a.jpg"}, (d / "f" / "out").string());
  EXPECT_EQ(list.skipped, 1);
  std::vector<std::string> stems;
  for (const InputFile& i : list.files) stems.push_back(i.stem);
  // a.jpg and a.png meet: their extensions stay; g/a.jpg then meets f/a.jpg; the
  // output folder is no input; a file named twice is taken once.
  EXPECT_EQ(stems, (std::vector<std::string>{"a.jpg", "a.png", "deep/p9", "deep/p10", "a.jpg-2"}));
  EXPECT_EQ(collect_inputs({(d / "nothing").string()}, "").problem,
            "Cannot open " + (d / "nothing").string() + ": No such file or directory");
  fs::remove_all(d);
}

TEST(FolderRecords, JsonLineAndCsvRoundTrip) {
  PageRecord r;
  r.input = "in/odd \"name\", with\\comma.png";
  r.page = 3;
  r.pages = 12;
  r.output = "odd-003.png";
  r.status = "no staves";
  r.staves = 0;
  r.seconds = 1.25;
  r.size = 123456789012LL;
  r.mtime_ns = 1797289046417675429LL;
  r.settings = "format=png bw=1";
  r.messages = "Read: a\tb\n\x01 end";
  const std::string line = record_json(r);
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line
  PageRecord back;
  ASSERT_TRUE(parse_record(line, &back));
  EXPECT_EQ(record_json(back), line);
  EXPECT_EQ(back.mtime_ns, r.mtime_ns);
  EXPECT_EQ(back.messages, r.messages);
  EXPECT_FALSE(parse_record(line.substr(0, line.size() / 2), &back));  // cut short by a stop
  EXPECT_FALSE(parse_record("{\"input\": \"a\"}", &back));
  const std::string csv = records_csv({r});
  EXPECT_NE(csv.find("\"in/odd \"\"name\"\", with\\comma.png\",3,12,odd-003.png,no staves,0,1.250,"),
            std::string::npos)
      << csv;
}
