// Plain HDR10 (no HDR10+) into the commands that show the display's
// picture: each frame is shown by the record made from the stream's static
// metadata, said once. Streams made from ToS-s01 with its HDR10+ taken
// out: with its mastering display only, with MaxCLL and MaxFALL in a
// Matroska track, and with neither; and AV1 with a content light level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/t35_encoder.h"
#include "render/hdr10_static_record.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/external_tools.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A LUT file's lattice, without the comment lines that name its input.
std::string lattice_of(const std::string& path) {
  std::string kept, text = read_file(path);
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (text[at] != '#') kept += text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return kept;
}

TEST(PlainHdr10, EachFrameIsShownByTheRecordOfItsStaticMetadata) {
  if (!have_program("ffmpeg") || !have_program("mkvmerge")) GTEST_SKIP() << "needs ffmpeg and mkvmerge";
  ScratchDir dir;
  const std::string mastering = (dir.path() / "mastering.h265").string();
  ASSERT_EQ(run_tool({"remove", picture_path("ToS-s01.h265"), "-o", mastering}).status, 0);
  const std::string light = (dir.path() / "light.mkv").string(), bare = (dir.path() / "bare.h265").string();
  ASSERT_EQ(std::system(("mkvmerge -q -o '" + light + "' --max-content-light 0:800 --max-frame-light 0:150 '" +
                         mastering + "'").c_str()),
            0);
  // AV1: the content light level in a metadata OBU.
  const std::string av1 = (dir.path() / "plain.ivf").string();
  ASSERT_EQ(run_tool({"remove", tool_fixture_path("hdr10plus_av1.ivf"), "-o", av1}).status, 0);
  // Every prefix SEI NAL unit out: no mastering display either.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + mastering + "' -c copy -bsf:v filter_units=remove_types=39 '" +
                         bare + "'").c_str()),
            0);
  struct Case {
    std::string path;
    velmora_cli::StaticLight expected;
    const char* said;  // the notice's account of the peak
  } const cases[] = {
      {mastering, {1000, 0, 0}, "scene peak 1000 cd/m2 (the mastering display's peak), average 100 cd/m2"},
      {light, {1000, 800, 150}, "scene peak 800 cd/m2 (MaxCLL), average 150 cd/m2 (MaxFALL)"},
      {bare, {0, 0, 0}, "scene peak 1000 cd/m2 (no MaxCLL or mastering display: the default)"},
      {av1, {0, 1000, 400}, "scene peak 1000 cd/m2 (MaxCLL), average 400 cd/m2 (MaxFALL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const velmora_cli::StaticLight read = velmora_cli::read_static_light(c.path);
    EXPECT_EQ(read.mastering_peak, c.expected.mastering_peak);
    EXPECT_EQ(read.max_cll, c.expected.max_cll);
    EXPECT_EQ(read.max_fall, c.expected.max_fall);

    // lut: the frame's LUT is the one of the record, given as a payload.
    const std::string lut = (dir.path() / "plain.txt").string(), want = (dir.path() / "record.txt").string();
    const ToolRun run = run_tool({"lut", c.path, "--peak", "400", "--frame", "3", "-o", lut});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(occurrences(run.err, "carries no HDR10+"), 1u) << run.err;
    EXPECT_TRUE(contains(run.err, c.said)) << run.err;
    EXPECT_TRUE(contains(run.err, "velmora generate")) << run.err;
    const std::string record =
        hex_string(velmora_media::encode_t35_payload(velmora_cli::static_record(c.expected)));
    ASSERT_EQ(run_tool({"lut", "--hex", record, "--peak", "400", "-o", want}).status, 0);
    EXPECT_EQ(lattice_of(lut), lattice_of(want));

    // render, fidelity and plot curve show it too, and say so once.
    const std::vector<std::vector<std::string>> others = {
        {"render", c.path, "--peak", "400", "--frame", "0", "-o", (dir.path() / "frame.png").string()},
        {"fidelity", c.path, "--peak", "400", "--frame", "0"},
        {"plot", "curve", c.path, "--peak", "100,400", "-o", (dir.path() / "curve.svg").string()},
    };
    for (const std::vector<std::string>& args : others) {
      SCOPED_TRACE(args[0]);
      const ToolRun other = run_tool(args);
      EXPECT_EQ(other.status, 0) << other.err;
      EXPECT_EQ(occurrences(other.err, "carries no HDR10+"), 1u) << other.err;
    }
  }
  // A stream with HDR10+ is shown by it, without the notice.
  const ToolRun carried =
      run_tool({"lut", picture_path("ToS-s01.h265"), "--peak", "400", "--frame", "0", "-o", (dir.path() / "x.txt").string()});
  EXPECT_EQ(carried.status, 0);
  EXPECT_FALSE(contains(carried.err, "carries no HDR10+"));
}

}  // namespace
