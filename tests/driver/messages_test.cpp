// The command line's own messages (usage errors, missing inputs, the run's
// summary) go through the diagnostics route like the stages' do: routed
// elsewhere, nothing reaches standard error and the route gets exactly the
// text the command line prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/diagnostics.hpp"
#include "tool_run.hpp"

namespace {

struct Collected {
  std::string text;
  static void write(void* self, const char* t, std::size_t n) {
    static_cast<Collected*>(self)->text.append(t, n);
  }
};

// Mistakes of each kind the driver answers itself; "{D}" is a scratch folder.
const std::vector<std::vector<std::string>> mistakes = {
    {"--nope", "in.bmp", "out.bmp"},                 // options
    {"--dpi", "5", "in.bmp", "out.bmp"},
    {"in.bmp"},                                       // arguments
    {"{D}/in.bmp", "{D}/out.bmp", "1", "--dpi"},      // an option after the names
    {"{D}/in.bmp", "{D}/out.bmp", "x", "1"},          // tilts
    {"{D}/missing.bmp", "{D}/out.bmp"},               // inputs
    {"{D}/series_", "{D}/out.bmp"},
    {"--colour", "--bw", "{D}/in.bmp", "{D}/out.bmp"},
    {"{D}/in.bmp", "{D}/out.gif"},                    // outputs
};

TEST(DriverMessages, RoutedLikeTheStagesAndTheSameText) {
  const std::filesystem::path dir = testtool::scratch("messages");
  for (std::vector<std::string> args : mistakes) {
    for (std::string& a : args)
      if (a.rfind("{D}", 0) == 0) a = dir.string() + a.substr(3);
    const testtool::Outcome plain = testtool::run_tool(args);
    ASSERT_FALSE(plain.err.empty()) << args[0];
    Collected got;
    testtool::Outcome routed;
    {
      const stavefix::DiagnosticScope scope({&Collected::write, &got});
      routed = testtool::run_tool(args);
    }
    EXPECT_EQ(routed.status, plain.status) << plain.err;
    EXPECT_EQ(routed.err, "") << plain.err;
    EXPECT_EQ(got.text, plain.err);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
