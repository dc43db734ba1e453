// Metadata written in decoding order by a misauthored encoder: made from
// dhdr10-opt.hevc by giving each access unit in decoding order the next
// entry of its published JSON. Read with --decode-order it is that JSON
// again, frame for frame and scene for scene; read without, the tool warns.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/metadata_input.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;
using nlohmann::json;
namespace fs = std::filesystem;

const char kWarning[] = "its entries look written in decoding order; --decode-order reads them so";

// dhdr10-opt.hevc with access unit D (decoding order) carrying entry D of
// the JSON: frame N, whose access unit is D(N), gets entry D(N).
std::string decode_ordered_stream(const ScratchDir& dir) {
  using velmora_media::InputKind;
  const auto video = velmora_media::read_metadata_input(stream_path("dhdr10-opt.hevc"), InputKind::automatic);
  const auto entries = velmora_media::read_metadata_input(stream_path("metadata-dhdr10-opt.json"), InputKind::automatic);
  const fs::path payloads = dir.path() / "payloads";
  fs::create_directories(payloads);
  bool reordered = false;
  for (size_t n = 0; n < video.timeline.frames.size(); ++n) {
    const size_t d = video.timeline.frames[n].decode_index;
    reordered = reordered || d != n;
    const auto& payload = entries.timeline.payloads[entries.timeline.frames.at(d).payload];
    write_bytes((payloads / ("frame_" + std::to_string(n) + ".t35")).string(), payload);
  }
  EXPECT_TRUE(reordered) << "the stream has no B-frames to reorder";
  const std::string out = (dir.path() / "decode-ordered.hevc").string();
  const ToolRun run = run_tool({"inject", stream_path("dhdr10-opt.hevc"), "--metadata", payloads.string(), "-o", out});
  EXPECT_EQ(run.status, 0) << run.err;
  return out;
}

// The document without the name of the tool that wrote it.
json without_tool(json j) {
  j.erase("ToolInfo");
  return j;
}

TEST(DecodeOrder, ReadsBackThePublishedJsonFrameForFrameAndSceneForScene) {
  ScratchDir dir;
  const std::string stream = decode_ordered_stream(dir);
  const json published = without_tool(json::parse(read_file(stream_path("metadata-dhdr10-opt.json"))));

  for (const char* spelling : {"--decode-order", "--skip-reorder"}) {
    SCOPED_TRACE(spelling);
    const ToolRun exported = run_tool({"export-json", stream, spelling});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_FALSE(contains(exported.err, kWarning)) << exported.err;
    EXPECT_EQ(without_tool(json::parse(exported.out)), published);
  }
  // In presentation order the same stream shows the entries shuffled, and
  // the tool says what to do.
  const ToolRun shuffled = run_tool({"export-json", stream});
  ASSERT_EQ(shuffled.status, 0) << shuffled.err;
  EXPECT_NE(without_tool(json::parse(shuffled.out))["SceneInfoSummary"], published["SceneInfoSummary"]);
  EXPECT_TRUE(contains(shuffled.err, kWarning)) << shuffled.err;
  // The stream as published, in presentation order, draws no warning.
  EXPECT_FALSE(contains(run_tool({"export-json", stream_path("dhdr10-opt.hevc")}).err, kWarning));

  // inspect: each frame's record and scene, and the summary's scene count.
  const ToolRun frames = run_tool({"inspect", stream, "--format", "json", "--decode-order"});
  ASSERT_EQ(frames.status, 0) << frames.err;
  const json per_frame = json::parse(frames.out);
  ASSERT_EQ(per_frame.size(), published["SceneInfo"].size());
  for (size_t n = 0; n < per_frame.size(); ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    EXPECT_EQ(per_frame[n]["scene"], published["SceneInfo"][n]["SceneId"]);
    EXPECT_EQ(per_frame[n]["metadata"]["maxscl"][0], published["SceneInfo"][n]["LuminanceParameters"]["MaxScl"]);
  }
  EXPECT_TRUE(contains(run_tool({"inspect", stream, "--decode-order"}).out, "  scenes          6\n"));
  EXPECT_TRUE(contains(run_tool({"inspect", stream}).err, kWarning));

  // inject from such a video: the entries go on in decoding order's sense.
  const std::string reinjected = (dir.path() / "reinjected.hevc").string();
  const ToolRun inject =
      run_tool({"inject", stream_path("dhdr10-opt.hevc"), "--metadata", stream, "--decode-order", "-o", reinjected});
  ASSERT_EQ(inject.status, 0) << inject.err;
  EXPECT_EQ(without_tool(json::parse(run_tool({"export-json", reinjected}).out)), published);
  const ToolRun warned = run_tool({"inject", stream_path("dhdr10-opt.hevc"), "--metadata", stream, "-o",
                                   (dir.path() / "as-shuffled.hevc").string()});
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_TRUE(contains(warned.err, kWarning)) << warned.err;

  // render: each frame's picture is the one of the published metadata.
  for (const char* frame : {"1", "9", "17"}) {
    SCOPED_TRACE(std::string("render frame ") + frame);
    const std::string got = (dir.path() / "got.png").string(), want = (dir.path() / "want.png").string();
    const ToolRun rendered = run_tool({"render", stream, "--decode-order", "--peak", "100", "--frame", frame, "-o", got});
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    ASSERT_EQ(run_tool({"render", stream_path("dhdr10-opt.hevc"), "--peak", "100", "--frame", frame, "-o", want}).status, 0);
    EXPECT_EQ(read_file(got), read_file(want));
  }
  EXPECT_TRUE(contains(
      run_tool({"render", stream, "--peak", "100", "--frame", "0", "-o", (dir.path() / "x.png").string()}).err, kWarning));
}

}  // namespace
