// sync: re-cuts of a test film of many shots with known frame maps, its
// metadata from generate: every frame gets its source frame's entry, every
// scene boundary is exact, inserted frames are measured and listed, the
// edit list found gives the same entries through edit, and inject takes
// the result; another film is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/commands/synthetic_video.h"
#include "tools/velmora/commands/test_film.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kInserted = -1;

// A logo on black: a bright block, shown for five frames.
CodePicture logo_frame() {
  CodePicture c(kFilmWidth, kFilmHeight);
  c.fill(32, 12, 64, 28, 900, 400, 600);
  return c;
}

// A re-cut: for each frame the film's frame it shows, or kInserted.
struct ReCut {
  const char* what;
  std::vector<int> source;
  bool lossy = false;
  // The edit list a user would write, where sync finds that very one
  // (equal entries leave it free to put skips and repeats elsewhere in a
  // scene, to the same effect).
  std::string true_edits = "";
  // The metadata made frame by frame (generate --scenes none): each frame
  // its own entry and scene, which the frames are aligned to one by one.
  bool per_frame = false;
};

std::vector<int> frames(int first, int last) {
  std::vector<int> v;
  for (int f = first; f <= last; ++f) v.push_back(f);
  return v;
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

std::vector<int> inserted(int n) { return std::vector<int>(static_cast<size_t>(n), kInserted); }

// The scene of each film frame.
size_t scene_of(const TestFilm& film, int frame) {
  size_t s = 0;
  while (s + 1 < film.scene_starts.size() && film.scene_starts[s + 1] <= static_cast<size_t>(frame)) ++s;
  return s;
}

std::vector<size_t> first_frames(const json& j) {
  return j["SceneInfoSummary"]["SceneFirstFrameIndex"].get<std::vector<size_t>>();
}

TEST(SyncCommand, ReCutsGetTheirSourceFramesEntriesAndExactScenes) {
  ScratchDir dir;
  const TestFilm film = make_test_film();
  const int last = static_cast<int>(film.frames.size()) - 1;
  const std::string original = (dir.path() / "film.hevc").string(), metadata = (dir.path() / "film.json").string();
  write_synthetic_video(original, SyntheticCodec::hevc, film.frames);
  ASSERT_EQ(run_tool({"generate", original, "-o", metadata}).status, 0);
  const json by_scene = json::parse(read_file(metadata));
  ASSERT_EQ(first_frames(by_scene), film.scene_starts);
  const std::string per_frame_metadata = (dir.path() / "frames.json").string();
  ASSERT_EQ(run_tool({"generate", original, "--scenes", "none", "-o", per_frame_metadata}).status, 0);
  const json by_frame = json::parse(read_file(per_frame_metadata));
  // Scenes (from 0): 0-5 street, 6-14 neon, 15-28 fade out, 29-38 flash,
  // 39-48 fade in, 49-50 two frames, 51-58 pan.
  const ReCut cuts[] = {
      {"start trimmed", frames(4, last), false, R"({"duplicate":[],"remove":["0-3"]})"},
      {"a logo inserted", joined({frames(0, 14), inserted(5), frames(15, last)})},
      {"frames cut from a scene", joined({frames(0, 29), frames(33, last)})},
      {"a shot extended", joined({frames(0, 14), frames(12, 14), frames(15, last)})},
      {"two scenes swapped", joined({frames(0, 38), frames(49, 50), frames(39, 48), frames(51, last)})},
      {"a cut inside a two-frame scene", joined({frames(0, 49), frames(51, last)}), false, R"({"duplicate":[],"remove":["50"]})"},
      {"all together",
       joined({frames(3, 14), frames(13, 14), inserted(4), frames(15, 29), frames(33, 38), frames(49, 49), frames(39, 48),
               frames(51, last)})},
      {"a re-encode only", frames(0, last), true, R"({"duplicate":[],"remove":[]})"},
      {"start trimmed, frame by frame", frames(4, last), false, R"({"duplicate":[],"remove":["0-3"]})", true},
      {"frames cut from a scene, frame by frame", joined({frames(0, 29), frames(33, last)}), false,
       R"({"duplicate":[],"remove":["30-32"]})", true},
      {"a re-encode only, frame by frame", frames(0, last), true, "", true},
  };
  for (const ReCut& c : cuts) {
    SCOPED_TRACE(c.what);
    std::vector<CodePicture> pictures;
    for (int f : c.source) pictures.push_back(f == kInserted ? logo_frame() : film.frames[static_cast<size_t>(f)]);
    const std::string video = (dir.path() / "recut.hevc").string(), out = (dir.path() / "synced.json").string(),
                      edits = (dir.path() / "edits.json").string();
    write_synthetic_video(video, SyntheticCodec::hevc, pictures, !c.lossy);
    const std::string& source_metadata = c.per_frame ? per_frame_metadata : metadata;
    const json& m = c.per_frame ? by_frame : by_scene;
    const ToolRun run =
        run_tool({"sync", video, "--metadata", source_metadata, "-o", out, "--edits-out", edits, "--report"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "warning: confidence")) << run.err;
    const json j = json::parse(read_file(out));
    ASSERT_EQ(j["SceneInfo"].size(), c.source.size());
    // Each frame's entry is its source frame's; the inserted ones are
    // what generate measures of them, and listed.
    json g;
    if (std::count(c.source.begin(), c.source.end(), kInserted) > 0) {
      const std::string generated = (dir.path() / "generated.json").string();
      ASSERT_EQ(run_tool({"generate", video, "-o", generated}).status, 0);
      g = json::parse(read_file(generated));
    }
    std::vector<size_t> want_starts;
    std::string listed;
    for (size_t i = 0; i < c.source.size(); ++i) {
      const int f = c.source[i];
      const json& want = f == kInserted ? g["SceneInfo"][i] : m["SceneInfo"][static_cast<size_t>(f)];
      EXPECT_EQ(j["SceneInfo"][i]["LuminanceParameters"], want["LuminanceParameters"]) << "frame " << i;
      const int before = i > 0 ? c.source[i - 1] : kInserted;
      if (i == 0 || (f == kInserted) != (before == kInserted) ||
          (f != kInserted && (c.per_frame || scene_of(film, f) != scene_of(film, before))))
        want_starts.push_back(i);
      if (f == kInserted && before != kInserted) listed += (listed.empty() ? "" : ", ") + std::to_string(i);
      if (f == kInserted && (i + 1 == c.source.size() || c.source[i + 1] != kInserted) && before == kInserted)
        listed += "-" + std::to_string(i);
    }
    EXPECT_EQ(first_frames(j), want_starts);
    EXPECT_TRUE(contains(run.err, "no counterpart: " + (listed.empty() ? std::string("none") : listed) + "\n")) << run.err;
    EXPECT_TRUE(contains(run.err, "confidence ")) << run.err;
    if (!c.true_edits.empty()) {
      EXPECT_EQ(json::parse(read_file(edits)), json::parse(c.true_edits));
    }
    // The edit list, applied by edit, gives every frame that has a
    // counterpart the same entry (an edit list cannot move scenes: where
    // sync found them moved it repeats the entry before).
    const std::string edited = (dir.path() / "edited.json").string();
    ASSERT_EQ(run_tool({"edit", source_metadata, "--edits", edits, "-o", edited}).status, 0);
    const json e = json::parse(read_file(edited));
    ASSERT_EQ(e["SceneInfo"].size(), c.source.size());
    bool in_order = true;
    for (size_t i = 0; i < c.source.size(); ++i) {
      if (c.source[i] == kInserted) continue;
      for (size_t k = 0; k < i; ++k) in_order = in_order && (c.source[k] == kInserted || c.source[k] <= c.source[i]);
      if (in_order) {
        EXPECT_EQ(e["SceneInfo"][i]["LuminanceParameters"], j["SceneInfo"][i]["LuminanceParameters"]) << "frame " << i;
      }
    }
    // The result goes into the video frame for frame.
    const std::string injected = (dir.path() / "injected.hevc").string();
    const ToolRun inject = run_tool({"inject", video, "--metadata", out, "-o", injected});
    EXPECT_EQ(inject.status, 0) << inject.err;
  }
}

// Metadata of another film, and the film's own length of one entry (what
// does not follow its pictures), are refused; --force writes them with a
// warning.
TEST(SyncCommand, MetadataThatDoesNotDescribeTheVideoIsRefused) {
  ScratchDir dir;
  const TestFilm film = make_test_film();
  const std::string original = (dir.path() / "film.hevc").string(), metadata = (dir.path() / "film.json").string();
  write_synthetic_video(original, SyntheticCodec::hevc, film.frames);
  ASSERT_EQ(run_tool({"generate", original, "-o", metadata}).status, 0);
  const std::string first = (dir.path() / "first.json").string(), flat = (dir.path() / "flat.json").string();
  ASSERT_EQ(run_tool({"generate", original, "--frames", "0-0", "-o", first}).status, 0);
  ASSERT_EQ(run_tool({"edit", first, "--offset", std::to_string(film.frames.size() - 1), "-o", flat}).status, 0);
  // Another film: shots of other light.
  std::vector<CodePicture> other;
  for (int s = 0; s < 5; ++s)
    for (int t = 0; t < 8; ++t)
      other.push_back(shot_frame(500 + 40 * s, 940 - 20 * s, static_cast<uint16_t>(700 - 30 * s),
                                 static_cast<uint16_t>(350 + 20 * s), t));
  const std::string another = (dir.path() / "other.hevc").string(), out = (dir.path() / "out.json").string();
  write_synthetic_video(another, SyntheticCodec::hevc, other);
  struct Case {
    const char* what;
    std::string video, metadata;
    size_t frames;
  } const cases[] = {{"another film", another, metadata, other.size()},
                     {"one entry for every frame", original, flat, film.frames.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(out);
    const ToolRun refused = run_tool({"sync", c.video, "--metadata", c.metadata, "-o", out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "does not describe the pictures of")) << refused.err;
    EXPECT_FALSE(fs::exists(out));
    const ToolRun forced = run_tool({"sync", c.video, "--metadata", c.metadata, "-o", out, "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(contains(forced.err, "warning: confidence")) << forced.err;
    EXPECT_EQ(json::parse(read_file(out))["SceneInfo"].size(), c.frames);
  }
}

}  // namespace
