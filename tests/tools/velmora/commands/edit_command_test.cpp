// edit: edit scripts on a small stream of three scenes against what they
// work out to by hand, scene fields included; bad edits refused with
// nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/hdr10plus_json.h"
#include "media/hdr10plus_t35.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;
using nlohmann::json;
namespace fs = std::filesystem;

// Eight frames in three scenes, 0-2, 3-4 and 5-7; frame f's entry has an
// average of 100 + f, except frame 5, whose entry equals frame 4's: an
// output keeps them in their own scenes all the same.
std::string write_three_scenes(const fs::path& dir) {
  const std::string path = (dir / "three.json").string();
  std::ofstream out(path);
  velmora_media::Hdr10PlusJsonWriter writer(out, false, "test", "1");
  const uint32_t scene_of[] = {0, 0, 0, 1, 1, 2, 2, 2};
  uint32_t scene_frame = 0;
  for (size_t f = 0; f < 8; ++f) {
    HDR10PlusParsedMetaData m = velmora_media::blank_hdr10plus_record();
    m.num_windows = 1;
    m.average_maxrgb[0] = static_cast<uint32_t>(100 + (f == 5 ? 4 : f));
    m.maxscl[0][0] = m.maxscl[0][1] = m.maxscl[0][2] = 1000;
    scene_frame = f > 0 && scene_of[f] == scene_of[f - 1] ? scene_frame + 1 : 0;
    writer.add({&m, scene_of[f], scene_frame, f});
  }
  writer.finish();
  return path;
}

// Per output frame "E:S:I": the entry (its average less 100), SceneId and
// SceneFrameIndex; and the summary's first frames.
struct Expected {
  std::string frames;
  std::vector<size_t> first_frames;
};

void expect_output(const std::string& path, const Expected& want) {
  const json j = json::parse(read_file(path));
  std::ostringstream got;
  std::vector<size_t> counts;
  const json& scenes = j["SceneInfo"];
  for (size_t i = 0; i < scenes.size(); ++i) {
    const json& s = scenes[i];
    got << (i ? " " : "") << s["LuminanceParameters"]["AverageRGB"].get<int>() - 100 << ":" << s["SceneId"] << ":"
        << s["SceneFrameIndex"];
    EXPECT_EQ(s["SequenceFrameIndex"], i);
  }
  EXPECT_EQ(got.str(), want.frames);
  EXPECT_EQ(j["SceneInfoSummary"]["SceneFirstFrameIndex"].get<std::vector<size_t>>(), want.first_frames);
  std::vector<size_t> numbers;
  for (size_t k = 0; k < want.first_frames.size(); ++k)
    numbers.push_back((k + 1 < want.first_frames.size() ? want.first_frames[k + 1] : scenes.size()) - want.first_frames[k]);
  EXPECT_EQ(j["SceneInfoSummary"]["SceneFrameNumbers"].get<std::vector<size_t>>(), numbers);
}

// edit of `m` into `out`, with `edits` (editor JSON, when not empty)
// written to a file beside it and `options` after.
ToolRun run_edit(const fs::path& dir, const std::string& m, const std::string& out, const std::string& edits,
                 const std::vector<std::string>& options) {
  std::vector<std::string> args = {"edit", m, "-o", out};
  if (!edits.empty()) {
    const std::string path = (dir / "edits.json").string();
    std::ofstream(path) << edits;
    args.insert(args.end(), {"--edits", path});
  }
  args.insert(args.end(), options.begin(), options.end());
  return run_tool(args);
}

TEST(EditCommand, EditScriptsGiveTheHandWorkedFrames) {
  ScratchDir dir;
  const std::string m = write_three_scenes(dir.path());
  const std::string cuts = (dir.path() / "cuts.txt").string();
  std::ofstream(cuts) << "0\n2\n\n6\n";
  const std::string av1an = (dir.path() / "scenes.json").string();
  std::ofstream(av1an) << R"({"frames": 8, "scenes": [{"start_frame": 0, "end_frame": 4, "zone_overrides": null},
                                                      {"start_frame": 4, "end_frame": 8}]})";
  struct Case {
    const char* what;
    std::string edits;  // editor JSON, or empty
    std::vector<std::string> options;
    Expected want;
  } const cases[] = {
      {"nothing", "", {}, {"0:0:0 1:0:1 2:0:2 3:1:0 4:1:1 4:2:0 6:2:1 7:2:2", {0, 3, 5}}},
      {"a single frame", R"({"remove": ["1"]})", {}, {"0:0:0 2:0:1 3:1:0 4:1:1 4:2:0 6:2:1 7:2:2", {0, 2, 4}}},
      {"overlapping ranges", R"({"remove": ["1-3", "2-5"]})", {}, {"0:0:0 6:1:0 7:1:1", {0, 1}}},
      // Scenes 0 and 2 meet and stay two.
      {"a whole scene", "", {"--remove", "3-4"}, {"0:0:0 1:0:1 2:0:2 4:1:0 6:1:1 7:1:2", {0, 3}}},
      {"a duplicate at the start", R"({"duplicate": [{"source": 0, "offset": 0, "length": 2}]})", {},
       {"0:0:0 0:0:1 0:0:2 1:0:3 2:0:4 3:1:0 4:1:1 4:2:0 6:2:1 7:2:2", {0, 5, 7}}},
      // Frame 6 between scenes 0 and 1 is a scene of its own.
      {"a duplicate in the middle", "", {"--duplicate", "6:3:1"},
       {"0:0:0 1:0:1 2:0:2 6:1:0 3:2:0 4:2:1 4:3:0 6:3:1 7:3:2", {0, 3, 4, 6}}},
      {"a duplicate at the end", R"({"duplicate": [{"source": 7, "offset": 8, "length": 2}]})", {},
       {"0:0:0 1:0:1 2:0:2 3:1:0 4:1:1 4:2:0 6:2:1 7:2:2 7:2:3 7:2:4", {0, 3, 5}}},
      // After the removal: 2 3 4 5 6 7. Equal offsets come out in their
      // listed order.
      {"equal offsets",
       R"({"remove": ["0-1"], "duplicate": [{"source": 0, "offset": 6, "length": 1}, {"source": 1, "offset": 6, "length": 2}]})",
       {},
       {"2:0:0 3:1:0 4:1:1 4:2:0 6:2:1 7:2:2 2:3:0 3:4:0 3:4:1", {0, 1, 3, 6, 7}}},
      // The largest offset first: source 4 is frame 6 then, and source 0
      // frame 2 after it.
      {"options and a file joined", R"({"duplicate": [{"source": 0, "offset": 1, "length": 1}]})",
       {"--remove", "0-1", "--duplicate", "4:5:1"},
       {"2:0:0 2:0:1 3:1:0 4:1:1 4:2:0 6:2:1 6:2:2 7:2:3", {0, 2, 4}}},
      {"a positive offset", "", {"--offset", "2"}, {"0:0:0 0:0:1 0:0:2 1:0:3 2:0:4 3:1:0 4:1:1 4:2:0 6:2:1 7:2:2", {0, 5, 7}}},
      {"a negative offset", "", {"--offset", "-4"}, {"4:0:0 4:1:0 6:1:1 7:1:2", {0, 1}}},
      {"edits, then the offset", R"({"remove": ["7"]})", {"--offset", "-1"}, {"1:0:0 2:0:1 3:1:0 4:1:1 4:2:0 6:2:1", {0, 2, 4}}},
      {"scene cuts from a list", "", {"--scene-cuts", cuts},
       {"0:0:0 1:0:1 2:1:0 3:2:0 4:2:1 4:3:0 6:4:0 7:4:1", {0, 2, 3, 5, 6}}},
      {"scene cuts from Av1an's file", "", {"--scene-cuts", av1an},
       {"0:0:0 1:0:1 2:0:2 3:1:0 4:2:0 4:3:0 6:3:1 7:3:2", {0, 3, 4, 5}}},
      // Cuts are in the output's frame numbers.
      {"scene cuts after an edit", R"({"remove": ["0"]})", {"--scene-cuts", cuts},
       {"1:0:0 2:0:1 3:1:0 4:1:1 4:2:0 6:2:1 7:3:0", {0, 2, 4, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = (dir.path() / "out.json").string();
    fs::remove(out);
    const ToolRun run = run_edit(dir.path(), m, out, c.edits, c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    expect_output(out, c.want);
  }
}

TEST(EditCommand, BadEditsAreRefusedNamingTheEditAndNothingIsWritten) {
  ScratchDir dir;
  const std::string m = write_three_scenes(dir.path());
  const std::string late_cut = (dir.path() / "late.txt").string();
  std::ofstream(late_cut) << "0\n8\n";
  struct Case {
    std::string edits;
    std::vector<std::string> options;
    std::string message;
  } const cases[] = {
      {R"({"remove": ["8"]})", {}, "remove \"8\": past the last frame, 7 (8 frames)"},
      {R"({"remove": ["0-2", "6-9"]})", {}, "remove \"6-9\": past the last frame"},
      {R"({"remove": ["5-3"]})", {}, "remove[0] \"5-3\": a reversed range"},
      {R"({"remove": ["1-x"]})", {}, "remove[0] \"1-x\": a frame (\"100\") or an inclusive range"},
      {R"({"remove": ["-3"]})", {}, "remove[0] \"-3\": a frame"},
      {R"({"remove": [3]})", {}, "remove[0] 3: a range or frame is a string"},
      {R"({"duplicate": [{"source": 0, "offset": 0, "length": -1}]})", {}, "duplicate[0] {\"length\":-1,\"offset\":0,\"source\":0}: length must be a whole number from 0"},
      {R"({"duplicate": [{"source": 0, "offset": 0, "length": 1, "count": 2}]})", {}, "unknown key \"count\""},
      {R"({"duplicate": [{"source": 0, "offset": 0}]})", {}, "no \"length\""},
      {R"({"duplicate": [{"source": 8, "offset": 0, "length": 1}]})", {}, "duplicate {source 8, offset 0, length 1}: source 8 past the last entry of the 8"},
      {R"({"duplicate": [{"source": 0, "offset": 9, "length": 1}]})", {}, "offset 9 past the end of the 8 entries"},
      {R"({"delete": ["1"]})", {}, "unknown key \"delete\""},
      {R"({"remove": ["1"],)", {}, "not JSON"},
      {R"(["1"])", {}, "an edit list is an object"},
      {"", {"--duplicate", "1:2"}, "--duplicate \"1:2\": S:O:N"},
      {"", {"--duplicate", "1:2:0"}, "--duplicate \"1:2:0\": a length of at least 1"},
      {"", {"--remove", ""}, "--remove \"\": a frame"},
      {"", {"--offset", "-8"}, "--offset -8: no entries left of the 8"},
      {"", {"--offset", ""}, "--offset \"\": a whole number"},
      {"", {"--offset", "99999999999999999999"}, "--offset \"99999999999999999999\": a whole number"},
      {"", {"--scene-cuts", late_cut}, "a scene starts at frame 8, past the last of the 8 frames"},
      {"", {"--scene-cuts", dir.path().string()}, "a directory"},
  };
  const std::string out = (dir.path() / "out.json").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edits + (c.options.empty() ? "" : " " + c.options[0] + " " + c.options[1]));
    const ToolRun run = run_edit(dir.path(), m, out, c.edits, c.options);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// The open tool's name for the command, and a video as M (after an
// option): its entries as export-json gives them, less the removed frame.
TEST(EditCommand, EditorTakesAVideosMetadata) {
  ScratchDir dir;
  const std::string video = stream_path("ToS-s05.h265"), all = (dir.path() / "all.json").string(),
                    out = (dir.path() / "out.json").string();
  ASSERT_EQ(run_tool({"export-json", video, "-o", all}).status, 0);
  // Each --remove takes one value, so the input may follow it.
  const ToolRun run = run_tool({"editor", "--remove", "0", video, "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  const json a = json::parse(read_file(all)), e = json::parse(read_file(out));
  ASSERT_EQ(e["SceneInfo"].size() + 1, a["SceneInfo"].size());
  for (size_t i = 0; i < e["SceneInfo"].size(); ++i)
    EXPECT_EQ(e["SceneInfo"][i]["LuminanceParameters"], a["SceneInfo"][i + 1]["LuminanceParameters"]) << i;
}

}  // namespace
