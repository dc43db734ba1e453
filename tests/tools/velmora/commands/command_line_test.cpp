// The command line as a whole: the words users of other HDR10+ tools type,
// an unknown command, and the exit status of a bad option value, which is
// the same in every command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;

// Both spellings run on the same stream, and their standard output must match to the byte, so the
// alias may not add, drop or reorder anything.
TEST(CommandLine, ExtractIsExportJsonAndAnUnknownCommandIsNamed) {
  const std::string stream = stream_path("dhdr10-opt.hevc");
  const ToolRun exported = run_tool({"export-json", stream});
  const ToolRun extracted = run_tool({"extract", stream});
  // This one is fatal because two runs that both failed with empty output would still compare
  // equal below.
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(extracted.out, exported.out);

  // The first element spells out its type because the loop deduces the list's type from it; a bare
  // {"extrat"} gives nothing to deduce from.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"mux", stream}, {"extrat"}}) {
    SCOPED_TRACE(args[0]);
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(contains(run.err, "unknown command '" + args[0] + "'")) << run.err;
    // The parser's generic complaint would hide the mistyped word, so it must not appear beside
    // the message that names it.
    EXPECT_FALSE(contains(run.err, "A subcommand is required")) << run.err;
  }
  // No command at all is still CLI11's own message.
  EXPECT_EQ(run_tool({}).status, 2);
}

TEST(CommandLine, EveryBadOptionValueExitsWithStatusTwo) {
  ScratchDir dir;
  const std::string out = (dir.path() / "out").string();
  const std::string pictures = picture_path("ToS-s01.h265");
  const std::string payload = stream_path("single-frame.t35.hex");
  // The message is a fragment to find in the error output, not the whole text. For a peak list it
  // singles out the bad entry: "400,0" must be reported as "--peak 0", which the argument as typed
  // does not contain.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } const cases[] = {
      {{"lut", payload, "--peak", "0", "-o", out + ".txt"}, "--peak 0"},
      {{"lut", payload, "--peak", "400", "--mode", "vivid", "-o", out + ".txt"}, "--mode"},
      {{"lut-error", payload, "--peak", "-1"}, "--peak -1"},
      {{"render", pictures, "--peak", "0", "--frame", "0", "-o", out + ".png"}, "--peak 0"},
      {{"render", pictures, "--peak", "400", "--frame", "0", "-o", out + ".txt"}, "give a directory (DIR/), a .png"},
      {{"fidelity", pictures, "--peak", "0"}, "--peak 0"},
      {{"plot", "curve", payload, "--peak", "400,0", "-o", out + ".svg"}, "--peak 0"},
      {{"plot", "curve", payload, "--peak", "400,x", "-o", out + ".svg"}, "each display peak must be a number"},
      {{"generate", pictures, "--target-display", "0", "-o", out + ".json"}, "--target-display"},
      {{"inspect", payload, "--format", "summary", "--frame", "0"}, "--frame shows a frame's record"},
      {{"encode", stream_path("single-frame-metadata.json"), "--binary"}, "--binary needs -o"},
  };
  for (const Case& c : cases) {
    // Several cases share a command, such as lut or plot, so the expected message is added to tell
    // them apart in a failure.
    SCOPED_TRACE(c.args[0] + " " + c.message);
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
}

}  // namespace
