// --grid-design and --mode: the tool's LUT on either grid, in either
// picture, is the one the library's entry builds when vendor.display.hdrgrid
// and vendor.display.hdrmode choose them at load: a child process of the
// tool, run with the properties set, gives the library's own LUT to compare
// with.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"

extern char** environ;

namespace {

using namespace velmora_test;

const char kPayload[] = "b5003c0001040140001f430d40c35030d409c4000000";

// The tool run as a program of its own with `properties` ("name=value")
// set and the other vendor.display properties unset; its exit status.
int run_tool_program(const std::vector<std::string>& properties, std::vector<std::string> args) {
  args.insert(args.begin(), VELMORA_TOOL_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = properties;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("vendor.display.", 0) != 0) env_text.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, VELMORA_TOOL_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(GridDesignOption, EitherGridIsTheLibrarysOwnLut) {
  ScratchDir dir;
  const struct {
    const char* design;
    const char* property;  // the child's library builds this design itself
  } cases[] = {{"accurate", "1"}, {"custom", "0"}};
  for (const auto& c : cases) {
    for (const char* grid : {"9", "17"}) {
      const std::string here = (dir.path() / (std::string(c.design) + grid + ".txt")).string();
      const std::string there = (dir.path() / (std::string(c.design) + grid + ".child.txt")).string();
      const std::vector<std::string> args{"lut", "--hex", kPayload, "--peak", "600", "--grid", grid};
      std::vector<std::string> in_process = args, child = args;
      in_process.insert(in_process.end(), {"--grid-design", c.design, "-o", here});
      child.insert(child.end(), {"-o", there});  // the default: what the property says
      const ToolRun run = run_tool(in_process);
      ASSERT_EQ(run.status, 0) << run.err;
      ASSERT_EQ(run_tool_program({std::string("vendor.display.hdrgrid=") + c.property}, child), 0) << c.design;
      EXPECT_EQ(read_file(here), read_file(there)) << c.design << " at " << grid << " points";
    }
  }
  // The two designs differ.
  EXPECT_NE(read_file((dir.path() / "accurate17.txt").string()), read_file((dir.path() / "custom17.txt").string()));
}

TEST(PictureModeOption, EitherModeIsTheLibrarysOwnLut) {
  ScratchDir dir;
  const struct {
    const char* name;
    std::vector<std::string> options;     // in process
    std::vector<std::string> properties;  // the child's library
  } cases[] = {
      {"enhanced", {"--mode", "enhanced"}, {"vendor.display.hdrmode=1"}},
      {"enhanced_custom", {"--mode", "enhanced", "--grid-design", "custom"},
       {"vendor.display.hdrmode=1", "vendor.display.hdrgrid=0"}},
      {"standard", {"--mode", "standard"}, {"vendor.display.hdrmode=0"}},
  };
  for (const auto& c : cases) {
    const std::string here = (dir.path() / (std::string(c.name) + ".txt")).string();
    const std::string there = (dir.path() / (std::string(c.name) + ".child.txt")).string();
    std::vector<std::string> in_process{"lut", "--hex", kPayload, "--peak", "100", "-o", here};
    in_process.insert(in_process.end(), c.options.begin(), c.options.end());
    const ToolRun run = run_tool(in_process);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run_tool_program(c.properties, {"lut", "--hex", kPayload, "--peak", "100", "-o", there}), 0) << c.name;
    EXPECT_EQ(read_file(here), read_file(there)) << c.name;
  }
  EXPECT_NE(read_file((dir.path() / "enhanced.txt").string()), read_file((dir.path() / "standard.txt").string()));
}

// The other commands that build LUTs take --mode too, and name the
// enhanced picture where they name the grid.
TEST(PictureModeOption, EveryLutCommandTakesIt) {
  ScratchDir dir;
  const std::string video = picture_path("ToS-s07.h265");
  const std::string standard_curve = (dir.path() / "standard.svg").string(), enhanced_curve = (dir.path() / "enhanced.svg").string();
  ASSERT_EQ(run_tool({"plot", "curve", video, "--peak", "100", "--mode", "standard", "-o", standard_curve}).status, 0);
  ASSERT_EQ(run_tool({"plot", "curve", video, "--peak", "100", "--mode", "enhanced", "-o", enhanced_curve}).status, 0);
  EXPECT_NE(read_file(standard_curve), read_file(enhanced_curve));

  const ToolRun error = run_tool({"lut-error", video, "--frame", "0", "--peak", "100", "--grid", "9", "--mode", "enhanced"});
  ASSERT_EQ(error.status, 0) << error.err;
  EXPECT_TRUE(contains(error.out, "accurate grid, enhanced picture")) << error.out;

  const std::string standard_png = (dir.path() / "standard.png").string(), enhanced_png = (dir.path() / "enhanced.png").string();
  ASSERT_EQ(run_tool({"render", video, "--frame", "0", "--peak", "100", "--mode", "standard", "-o", standard_png}).status, 0);
  ASSERT_EQ(run_tool({"render", video, "--frame", "0", "--peak", "100", "--mode", "enhanced", "-o", enhanced_png}).status,
            0);
  EXPECT_NE(read_file(standard_png), read_file(enhanced_png));
  const ToolRun both = run_tool({"render", video, "--frame", "0", "--peak", "100", "--compare-modes", "--compare", "-o",
                                 (dir.path() / "both.png").string()});
  EXPECT_EQ(both.status, 2) << both.err;
}

TEST(GridDesignOption, RefusesAnUnknownDesign) {
  const ToolRun run = run_tool({"lut", "--hex", kPayload, "--peak", "600", "--grid-design", "uniform", "-o", "x.txt"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(contains(run.err, "--grid-design")) << run.err;
}

}  // namespace
