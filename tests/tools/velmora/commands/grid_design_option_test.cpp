// --grid-design: the tool's LUT on either grid is the one the library's
// entry builds when vendor.display.hdrgrid chooses that grid at load: a
// child process of the tool, run with the property set, gives the
// library's own LUT to compare with.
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

// The tool run as a program of its own with `property` as the value of
// vendor.display.hdrgrid; its exit status.
int run_tool_program(const std::string& property, std::vector<std::string> args) {
  args.insert(args.begin(), VELMORA_TOOL_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text{"vendor.display.hdrgrid=" + property};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("vendor.display.hdrgrid=", 0) != 0) env_text.push_back(*e);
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
      ASSERT_EQ(run_tool_program(c.property, child), 0) << c.design;
      EXPECT_EQ(read_file(here), read_file(there)) << c.design << " at " << grid << " points";
    }
  }
  // The two designs differ.
  EXPECT_NE(read_file((dir.path() / "accurate17.txt").string()), read_file((dir.path() / "spec17.txt").string()));
}

TEST(GridDesignOption, RefusesAnUnknownDesign) {
  const ToolRun run = run_tool({"lut", "--hex", kPayload, "--peak", "600", "--grid-design", "uniform", "-o", "x.txt"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_TRUE(contains(run.err, "--grid-design")) << run.err;
}

}  // namespace
