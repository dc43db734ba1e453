// Scene cuts: generate --scenes auto on a test film of fades, a flash and
// short shots, exact at every cut; the scene options; scene lists in
// Av1an's layout both ways, and from standard input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/commands/spawn_tool.h"
#include "tools/velmora/commands/synthetic_video.h"
#include "tools/velmora/commands/test_film.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;
using nlohmann::json;

// Checks the scene starts that generate and edit write against cuts known in advance. Both tests
// encode pictures made in memory to a lossless HEVC file in a scratch directory, run the tool on
// it and read the starts back from the JSON it wrote. The first test passes one film's cuts
// through detection, the exported scene list, that list read back, and edit. The second uses a
// six-frame clip to show what options and lists change, and which are refused with which status
// and message.
std::vector<size_t> first_frames(const std::string& json_path) {
  return json::parse(read_file(json_path))["SceneInfoSummary"]["SceneFirstFrameIndex"].get<std::vector<size_t>>();
}

TEST(SceneCuts, GenerateCutsTheTestFilmExactlyThroughFadesAndFlashes) {
  ScratchDir dir;
  const TestFilm film = make_test_film();
  const std::string video = (dir.path() / "film.hevc").string(), out = (dir.path() / "out.json").string(),
                    scenes = (dir.path() / "scenes.json").string();
  write_synthetic_video(video, SyntheticCodec::hevc, film.frames);
  // No --scenes here, so the cuts are detected; one run writes both the metadata and the scene
  // list compared below.
  const ToolRun run = run_tool({"generate", video, "-o", out, "--scenes-out", scenes});
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole list must match, so an extra start fails too: the flash lifts the fifth and sixth
  // frames of its shot, and neither its beginning nor its end may count as a cut.
  EXPECT_EQ(first_frames(out), film.scene_starts);
  // The same cuts as Av1an's chunks, the end exclusive.
  const json s = json::parse(read_file(scenes));
  EXPECT_EQ(s["frames"], film.frames.size());
  // Stops the test on a wrong count, since the loop indexes a const json array, where an index
  // past the end is undefined.
  ASSERT_EQ(s["scenes"].size(), film.scene_starts.size());
  for (size_t i = 0; i < film.scene_starts.size(); ++i) {
    EXPECT_EQ(s["scenes"][i]["start_frame"], film.scene_starts[i]);
    // Each end is the next scene's start, and the last is the frame count: starts 0 and 6 make the
    // first scene 0 to 6, holding frames 0-5.
    EXPECT_EQ(s["scenes"][i]["end_frame"], i + 1 < film.scene_starts.size() ? film.scene_starts[i + 1] : film.frames.size());
  }
  // Read back as --scenes, and by edit's auto-from the same cuts.
  const std::string again = (dir.path() / "again.json").string();
  ASSERT_EQ(run_tool({"generate", video, "-o", again, "--scenes", scenes}).status, 0);
  EXPECT_EQ(first_frames(again), film.scene_starts);
  const std::string none = (dir.path() / "none.json").string(), edited = (dir.path() / "edited.json").string();
  // Measures frame 0 only, so the metadata has a single entry and carries none of the film's cuts.
  // The offset of frames - 1 then brings it to the film's length, and the starts in the edited
  // file can come only from auto-from.
  ASSERT_EQ(run_tool({"generate", video, "-o", none, "--scenes", "none", "--frames", "0-0"}).status, 0);
  ASSERT_EQ(run_tool({"edit", none, "--offset", std::to_string(film.frames.size() - 1), "--scene-cuts",
                      "auto-from:" + video, "-o", edited})
                .status,
            0);
  EXPECT_EQ(first_frames(edited), film.scene_starts);
}

// Six frames, a cut after three: the options move or drop it.
std::vector<CodePicture> three_and_three() {
  std::vector<CodePicture> frames;
  // The block's position is fixed at t = 0, so the frames of each half are identical and the only
  // change is at frame 3.
  for (int t = 0; t < 6; ++t) frames.push_back(t < 3 ? shot_frame(200, 400, 512, 512, 0) : shot_frame(500, 900, 600, 400, 0));
  return frames;
}

TEST(SceneCuts, SceneOptionsAndListsFromFilesAndStandardInput) {
  ScratchDir dir;
  const std::string video = (dir.path() / "six.hevc").string(), out = (dir.path() / "out.json").string();
  write_synthetic_video(video, SyntheticCodec::hevc, three_and_three());
  const std::string av1an = (dir.path() / "av1an.json").string();
  // The list cuts at 2, where the picture does not change, so {0, 2} shows that the list was used
  // and not detection. The temporary stream closes at the end of the statement, before the tool
  // reads the file.
  std::ofstream(av1an) << R"({"scenes": [{"start_frame": 0, "end_frame": 2, "zone_overrides": null},
                                         {"start_frame": 2, "end_frame": 6, "zone_overrides": null}], "frames": 6})";
  struct Case {
    std::vector<std::string> args;
    // Detection gives {0, 3}. A minimum length of 4 drops that cut because both sides have only 3
    // frames, and a threshold of 1 is accepted but leaves no cut.
    std::vector<size_t> starts;
  } const cases[] = {
      {{}, {0, 3}},
      {{"--min-scene-length", "4"}, {0}},
      {{"--scene-threshold", "1"}, {0}},
      {{"--scenes", av1an}, {0, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"generate", video, "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.size() > 4 ? args[4] : "auto");
    const ToolRun run = run_tool(args);
    // Every case writes to the same output path, so going on after a failed run could read the
    // starts of the case before.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(first_frames(out), c.starts);
  }
  // `-` reads the list from standard input, in either layout.
  for (const std::string& list : {std::string("0\n4\n"), std::string(R"({"scenes": [{"start_frame": 0, "end_frame": 4}, {"start_frame": 4, "end_frame": 6}]})")}) {
    const Spawned run = spawn_tool({"generate", video, "-o", out, "--scenes", "-"}, dir.path(), "", list);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(first_frames(out), (std::vector<size_t>{0, 4}));
  }
  // A list made for another length of the film is taken, with a warning.
  const std::string longer = (dir.path() / "longer.json").string();
  // Its second scene starts at 5, still inside the six-frame video, so that start is kept and the
  // scene covers just the last frame.
  std::ofstream(longer) << R"({"frames": 8, "scenes": [{"start_frame": 0, "end_frame": 5}, {"start_frame": 5, "end_frame": 8}]})";
  const ToolRun other_length = run_tool({"generate", video, "-o", out, "--scenes", longer});
  EXPECT_EQ(other_length.status, 0) << other_length.err;
  EXPECT_TRUE(contains(other_length.err, "warning: " + longer + " describes 8 frames, " + video + " has 6")) << other_length.err;
  EXPECT_EQ(first_frames(out), (std::vector<size_t>{0, 5}));
  const std::string gap = (dir.path() / "gap.json").string();
  // Ends are exclusive, so frame 2 belongs to no scene here.
  std::ofstream(gap) << R"({"scenes": [{"start_frame": 0, "end_frame": 2}, {"start_frame": 3, "end_frame": 6}]})";
  const std::string short_frames = (dir.path() / "frames.json").string();
  // This list contradicts itself, 5 frames against an end of 6, and is refused; the one above only
  // disagreed with the video.
  std::ofstream(short_frames) << R"({"frames": 5, "scenes": [{"start_frame": 0, "end_frame": 6}]})";
  struct Bad {
    std::vector<std::string> args;
    // 2 where the option's value itself is refused, 1 where the list was read but its scenes do
    // not fit together.
    int status;
    std::string message;
  } const bad[] = {
      {{"--scenes", dir.path().string()}, 2, "a directory, not a file of scene starts"},
      {{"--scenes", "AUTO"}, 2, "--scenes \"AUTO\": no such file; did you mean --scenes auto?"},
      {{"--scenes", "cuts.txt"}, 2, "no such file (--scenes takes auto, none, a file of scene starts"},
      {{"--scenes", gap}, 1, "scenes[1]: starts at frame 3, not where the scene before ends (2)"},
      {{"--scenes", short_frames}, 1, "frames: 5 frames, but the scenes end at frame 6"},
      {{"--scene-threshold", "2"}, 2, "--scene-threshold"},
      {{"--min-scene-length", "0"}, 2, "--min-scene-length"},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> args = {"generate", video, "-o", out};
    args.insert(args.end(), b.args.begin(), b.args.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, b.status) << b.message;
    EXPECT_TRUE(contains(run.err, b.message)) << run.err;
  }
}

}  // namespace
