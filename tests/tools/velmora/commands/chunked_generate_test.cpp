// generate in chunks: each chunk's partial, merged in any order, gives the
// bytes one run gives, for any chunking and with every option that changes
// the result; partials that do not make one film are refused, naming them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/picture_source.h"
#include "render/video_index.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/chunk_film.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/commands/test_film.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The partials of `chunks` chunks, written under `dir`.
std::vector<std::string> partials(const fs::path& dir, const std::string& film, size_t chunks,
                                  const std::vector<std::string>& options) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < chunks; ++i) {
    const std::string path = (dir / ("part_" + std::to_string(chunks) + "_" + std::to_string(i) + ".json")).string();
    const ToolRun run = run_tool(with({"generate", film, "--chunk", std::to_string(i) + "/" + std::to_string(chunks),
                                       "--partial", "--threads", "1", "-o", path},
                                      options));
    EXPECT_EQ(run.status, 0) << run.err;
    paths.push_back(path);
  }
  return paths;
}

TEST(ChunkedGenerate, MergedPartialsAreOneRunByteForByteForAnyChunking) {
  ScratchDir dir;
  const std::string starts = (dir.path() / "starts.txt").string();
  std::ofstream(starts) << "0\n14\n27\n28\n111\n112\n200\n";
  struct Case {
    std::string film;
    std::vector<std::string> options;
    std::vector<size_t> chunkings;
  } const cases[] = {
      // Matroska: each chunk seeks to the key frame before its first.
      {"film.mkv", {"--crop", "auto", "--target-display", "400"}, {1, 2, 3, 7, 16}},
      {"film.mkv", {}, {2, 7}},
      {"film.mkv", {"--scenes", "none"}, {3}},
      {"film.mkv", {"--scenes", starts, "--crop", "auto"}, {7, 16}},
      // Annex B has no times to seek by: each chunk decodes from the start.
      {"film.hevc", {"--crop", "auto"}, {3}},
      {"film.ivf", {"--target-display", "1000"}, {16}},
  };
  std::mt19937 shuffle(33);
  for (const Case& c : cases) {
    const std::string film = chunk_film_path(c.film);
    std::string shown = c.film;
    for (const std::string& o : c.options) shown += " " + o;
    SCOPED_TRACE(shown);
    const std::string one = (dir.path() / "one.json").string();
    const ToolRun single = run_tool(with({"generate", film, "--threads", "3", "-o", one}, c.options));
    ASSERT_EQ(single.status, 0) << single.err;
    const std::string expected = read_file(one);
    for (size_t chunks : c.chunkings) {
      SCOPED_TRACE(std::to_string(chunks) + " chunks");
      std::vector<std::string> parts = partials(dir.path(), film, chunks, c.options);
      std::shuffle(parts.begin(), parts.end(), shuffle);
      const std::string merged = (dir.path() / "merged.json").string();
      const ToolRun merge = run_tool(with({"merge"}, with(parts, {"-o", merged})));
      ASSERT_EQ(merge.status, 0) << merge.err;
      EXPECT_TRUE(read_file(merged) == expected) << "the merge differs from one run";
      // The lines on the crop and the curve of each scene, too.
      EXPECT_EQ(merge.out, single.out);
      EXPECT_EQ(merge.err, single.err);
    }
  }
  // The film's scenes as its frames make them: the flash cannot cut, the
  // two dark frames across the seam are a scene.
  const ToolRun run = run_tool({"generate", chunk_film_path("film.mkv"), "-o", (dir.path() / "scenes.json").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(json::parse(read_file((dir.path() / "scenes.json").string()))["SceneInfoSummary"]["SceneFirstFrameIndex"],
            json::array({0, 14, 27, 33, 64, 66, 111, 113}));
}

// The distribution of a scene across a seam pools both chunks' pixels;
// averaging the chunks' own percentiles instead misses by far on the ramp,
// whose first part is mostly dark and its second mostly light.
TEST(ChunkedGenerate, PercentilesArePooledNotAveraged) {
  ScratchDir dir;
  const std::string film = chunk_film_path("film.mkv");
  auto distribution_of = [&](const std::string& frames) {
    const std::string out = (dir.path() / "d.json").string();
    const ToolRun run = run_tool({"generate", film, "--frames", frames, "-o", out});
    EXPECT_EQ(run.status, 0) << run.err;
    const json j = json::parse(read_file(out));
    return j["SceneInfo"].back()["LuminanceParameters"]["LuminanceDistributions"]["DistributionValues"]
        .get<std::vector<double>>();
  };
  const std::vector<double> whole = distribution_of("113-223"), first = distribution_of("113-149"),
                            second = distribution_of("150-223");
  // The 25th, 50th and 75th percentiles (entries 3 to 5).
  double worst = 0;
  for (size_t i = 3; i <= 5; ++i) {
    const double averaged = (first[i] * 37 + second[i] * 74) / 111;
    worst = std::max(worst, std::fabs(averaged - whole[i]));
  }
  EXPECT_GT(worst, 1000) << "averaged percentiles are off by " << worst / 10 << " cd/m2 at most";
  RecordProperty("averaging_error_cd_m2", std::to_string(worst / 10));
  // The merge of the two chunks gives the pooled values.
  std::vector<std::string> parts;
  for (const std::string range : {"0-149", "150-223"}) {
    parts.push_back((dir.path() / ("p" + range + ".json")).string());
    ASSERT_EQ(run_tool({"generate", film, "--frames", range, "--partial", "-o", parts.back()}).status, 0);
  }
  const std::string merged = (dir.path() / "m.json").string();
  ASSERT_EQ(run_tool({"merge", parts[0], parts[1], "-o", merged}).status, 0);
  EXPECT_EQ(json::parse(read_file(merged))["SceneInfo"].back()["LuminanceParameters"]["LuminanceDistributions"]
                ["DistributionValues"]
                    .get<std::vector<double>>(),
            whole);
}

TEST(ChunkedGenerate, PartialsThatMakeNoOneFilmAreRefusedAndNothingIsWritten) {
  ScratchDir dir;
  const std::string film = chunk_film_path("film.mkv");
  const std::vector<std::string> three = partials(dir.path(), film, 3, {});
  const std::vector<std::string> two = partials(dir.path(), film, 2, {});
  const std::string cropped = (dir.path() / "cropped.json").string();
  ASSERT_EQ(run_tool({"generate", film, "--chunk", "1/3", "--partial", "--crop", "auto", "-o", cropped}).status, 0);
  const std::string other = (dir.path() / "other.json").string();
  ASSERT_EQ(run_tool({"generate", picture_path("ToS-s01.h265"), "--frames", "0-5", "--partial", "-o", other}).status, 0);
  const std::string not_partial = (dir.path() / "film.json").string();
  ASSERT_EQ(run_tool({"generate", film, "--frames", "0-3", "-o", not_partial}).status, 0);
  const std::string newer = (dir.path() / "newer.json").string();
  {
    std::string v = read_file(three[1]);
    v.replace(v.find("\"VelmoraPartial\":1"), 18, "\"VelmoraPartial\":2");
    std::ofstream(newer) << v;
  }
  // Numbers no measurement gives: a window beyond any picture.
  const std::string beyond = (dir.path() / "beyond.json").string();
  {
    std::string v = read_file(three[1]);
    v.replace(v.find("\"Window\":[0,"), 12, "\"Window\":[70000,");
    std::ofstream(beyond) << v;
  }
  const std::string cut = (dir.path() / "cut.json").string();
  const std::string text = read_file(three[1]);
  std::ofstream(cut) << text.substr(0, text.size() / 2);
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::string message;
  } const cases[] = {
      {"missing in the middle", {three[0], three[2]}, "frames 75 to 149 are in no partial (missing before " + three[2]},
      {"missing at the end", {three[1], three[0]}, "frames 150 to 223 of the film's 224 are in no partial"},
      {"missing at the start", {three[1], three[2]}, "frames 0 to 74 are in no partial"},
      {"duplicated", {three[0], three[1], three[1], three[2]}, "holds the same frames as " + three[1]},
      {"overlapping", {two[0], three[1], three[2]}, three[1] + " (frames 75 to 149) overlaps " + two[0]},
      {"other options", {three[0], cropped, three[2]}, cropped + ": a partial of another film or of other options"},
      {"another film", {three[0], other}, other + ": a partial of another film or of other options"},
      {"no partial", {not_partial}, not_partial + ": not a partial of velmora generate"},
      {"cut short", {three[0], cut, three[2]}, cut + ": not a partial of velmora generate"},
      {"a directory", {dir.path().string()}, "a partial is a regular file"},
      {"a window beyond any picture", {three[0], beyond, three[2]}, beyond + ": not a partial of velmora generate: a window"},
      {"another version", {three[0], newer, three[2]}, newer + ": not a partial of velmora generate: version 2"},
  };
  const std::string out = (dir.path() / "merged.json").string();
  std::ofstream(out) << "old";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = run_tool(with({"merge"}, with(c.parts, {"-o", out})));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_EQ(read_file(out), "old");
  }
}

// --frames and --chunk as a job gives them, and as a user mistypes them.
TEST(ChunkedGenerate, FrameRangesAndChunkIndices) {
  ScratchDir dir;
  const std::string video = (dir.path() / "nine.mkv").string();
  std::vector<CodePicture> nine(9, CodePicture(64, 32));
  write_synthetic_video(video, SyntheticCodec::hevc, nine);
  const std::string out = (dir.path() / "out.json").string();
  struct Bad {
    std::vector<std::string> args;
    int status;
    std::string message;
  } const bad[] = {
      {{"--frames", "1--2"}, 2, "--frames \"1--2\": A-B"},
      {{"--frames", ""}, 2, "--frames \"\": A-B"},
      {{"--frames", "-1-2"}, 2, "--frames \"-1-2\": A-B"},
      {{"--frames", "2-1"}, 2, "--frames \"2-1\": A-B"},
      {{"--frames", "1-2x"}, 2, "--frames \"1-2x\": A-B"},
      {{"--chunk", "3/3"}, 2, "--chunk \"3/3\": I/N"},
      {{"--chunk", "0/0"}, 2, "--chunk \"0/0\": I/N"},
      {{"--chunk", "1"}, 2, "--chunk \"1\": I/N"},
      {{"--chunk", "9/10"}, 1, "--chunk 9/10: the film has 9 frames, too few for 10 chunks"},
      {{"--chunk", "0/2", "--frames", "0-3"}, 2, "--frames and --chunk exclude each other"},
  };
  for (const Bad& b : bad) {
    const ToolRun run = run_tool(with({"generate", video, "-o", out}, b.args));
    EXPECT_EQ(run.status, b.status) << b.message;
    EXPECT_TRUE(contains(run.err, b.message)) << run.err;
  }
  // A range past the end measures to the last frame, and says so.
  const ToolRun past = run_tool({"generate", video, "--frames", "0-100", "-o", out});
  ASSERT_EQ(past.status, 0) << past.err;
  EXPECT_TRUE(contains(past.err, "warning: --frames 0-100: the video ends at frame 8; measured frames 0 to 8")) << past.err;
  EXPECT_EQ(json::parse(read_file(out))["SceneInfo"].size(), 9u);
  // The chunks of 9 frames in 4: 3, 2, 2 and 2 frames, as plan prints them.
  const ToolRun plan = run_tool({"plan", video, "--chunks", "4"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  const json p = json::parse(plan.out);
  EXPECT_EQ(p["Frames"], 9);
  EXPECT_EQ(p["Ranges"], json::parse(R"({"0": "0-2", "1": "3-4", "2": "5-6", "3": "7-8"})"));
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(run_tool({"generate", video, "--chunk", std::to_string(i) + "/4", "-o", out}).status, 0);
    EXPECT_EQ(json::parse(read_file(out))["SceneInfo"].size(), i == 0 ? 3u : 2u) << i;
  }
  const ToolRun by_length = run_tool({"plan", video, "--chunk-frames", "4"});
  EXPECT_EQ(json::parse(by_length.out)["Ranges"], json::parse(R"({"0": "0-3", "1": "4-7", "2": "8-8"})"));
  const ToolRun many = run_tool({"plan", video, "--chunks", "20"});
  EXPECT_EQ(json::parse(many.out)["Chunks"], 9);
  EXPECT_TRUE(contains(many.err, "9 chunks, not 20")) << many.err;
  EXPECT_EQ(run_tool({"plan", video}).status, 2);
  EXPECT_EQ(run_tool({"plan", video, "--chunks", "2", "--chunk-frames", "3"}).status, 2);
}

}  // namespace

namespace {

// A chunk's job decodes from the key frame before its range, not from the
// film's start (the synthetic films have a key frame every 12 frames), and
// numbers the pictures as one run does; raw Annex B has no times to seek
// by and is decoded from the start.
TEST(ChunkedGenerate, AChunkDecodesFromTheKeyFrameBeforeItsRange) {
  struct Case {
    std::string film;
    size_t most_decoded;
  } const cases[] = {{"film.mkv", 11 + 11}, {"film.ivf", 11 + 11}, {"film.hevc", 111}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.film);
    const std::string path = chunk_film_path(c.film);
    const velmora_cli::VideoIndex index = velmora_cli::index_video(path);
    EXPECT_EQ(index.frames(), 224u);
    velmora_cli::PictureSource source(path, 1);
    velmora_cli::FramesOfRange range(source, &index, 100, 110);
    velmora_cli::DecodedPicture picture;
    std::vector<size_t> frames;
    for (size_t frame = 0; range.next(&picture, &frame);) frames.push_back(frame);
    EXPECT_EQ(frames, (std::vector<size_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110}));
    EXPECT_LE(range.decoded(), c.most_decoded);
  }
}

}  // namespace

namespace {

// The cut detector looks frames back and ahead (fades, flashes): a chunk
// measures the frames around its range, so that seams anywhere in the
// scene-cut test film (fades out and in, a flash, a two-frame shot) cut it
// as one run does, also with --min-scene-length 1 and 3.
TEST(ChunkedGenerate, FadesAndFlashesAcrossSeamsCutAsOneRunCuts) {
  ScratchDir dir;
  const TestFilm film = make_test_film();
  const std::string video = (dir.path() / "fades.mkv").string();
  write_synthetic_video(video, SyntheticCodec::hevc, film.frames);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--min-scene-length", "1"}, {"--min-scene-length", "3", "--crop", "auto"}}) {
    SCOPED_TRACE(options.empty() ? "defaults" : options[1]);
    const std::string one = (dir.path() / "one.json").string();
    ASSERT_EQ(run_tool(with({"generate", video, "-o", one}, options)).status, 0);
    if (options.empty()) {
      EXPECT_EQ(nlohmann::json::parse(read_file(one))["SceneInfoSummary"]["SceneFirstFrameIndex"].get<std::vector<size_t>>(),
                film.scene_starts);
    }
    for (size_t chunks : {2, 3, 4, 5, 6, 7, 9, 11, 13, 19, 29}) {
      SCOPED_TRACE(std::to_string(chunks) + " chunks");
      std::vector<std::string> parts = partials(dir.path(), video, chunks, options);
      const std::string merged = (dir.path() / "merged.json").string();
      const ToolRun merge = run_tool(with({"merge"}, with(parts, {"-o", merged})));
      ASSERT_EQ(merge.status, 0) << merge.err;
      EXPECT_TRUE(read_file(merged) == read_file(one)) << "the merge differs from one run";
    }
  }
}

}  // namespace
