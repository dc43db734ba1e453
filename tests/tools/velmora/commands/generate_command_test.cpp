// generate: statistics of synthetic pictures worked out by hand from their
// codes, in every container and both codecs; the real pictures against a
// plain per-pixel computation; the target display's curve through the
// library's LUT entry; what the generated JSON is accepted by.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <csignal>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <unistd.h>

#include "host/display.h"
#include "host/lut_generation.h"
#include "host/pq_curve.h"
#include "media/metadata_input.h"
#include "render/picture_source.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/commands/spawn_tool.h"
#include "tools/velmora/commands/synthetic_video.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;
using nlohmann::json;

// json::parse throws on text that is not valid JSON, so a broken output file ends the running test
// as a failure.
json read_json(const std::string& path) { return json::parse(read_file(path)); }

// What every frame's entry holds, in the JSON's own numbers.
struct FrameFields {
  // Red, green, blue. Each is the largest of its own component, so the three may come from
  // different pixels.
  std::vector<uint32_t> maxscl;
  uint32_t average;
  std::vector<uint32_t> distribution;  // at 1, 5, 10, 25, 50, 75, 90, 95, 99 %
};

// Takes scene as const, where operator[] cannot insert a missing key: the keys named here must
// exist in the entry.
FrameFields fields_of(const json& scene) {
  const json& l = scene["LuminanceParameters"];
  return {l["MaxScl"].get<std::vector<uint32_t>>(), l["AverageRGB"].get<uint32_t>(),
          l["LuminanceDistributions"]["DistributionValues"].get<std::vector<uint32_t>>()};
}

// Serves twice: as the DistributionIndex the JSON must carry, and as the order in which
// plain_statistics builds its values. The entries at 5 and 10 are not percentiles: they hold the
// mean of the brightest 5 % and the share of the picture measured.
const std::vector<uint32_t> kPercentages = {1, 5, 10, 25, 50, 75, 90, 95, 99};

// Six 128x64 frames: three letterboxed (16 black rows above and below;
// between them grey of luma 300 on the left half, 700 on the right), then
// a cut to three of one colour (Y'CbCr 480, 560, 620) over the whole frame.
std::vector<CodePicture> two_scenes() {
  std::vector<CodePicture> pictures;
  for (int i = 0; i < 3; ++i) {
    // Rows 0 to 15 and 48 to 63 are not filled and stay black; the ends given to fill are
    // exclusive.
    CodePicture p(128, 64);
    p.fill(0, 16, 64, 48, 300);
    p.fill(64, 16, 128, 48, 700);
    pictures.push_back(p);
  }
  for (int i = 0; i < 3; ++i) {
    CodePicture p(128, 64);
    p.fill(0, 0, 128, 64, 480, 560, 620);
    pictures.push_back(p);
  }
  return pictures;
}

// Worked out from the codes (limited range, BT.2020 matrix, PQ), in the
// payload's 0.1 cd/m2 steps:
//   luma 300: signal 236/876, 6.7323 cd/m2 -> 67; luma 700: 636/876,
//   789.06 cd/m2 -> 7891; the colour: R' 0.4749 + 1.4746 * 108/896,
//   400.18 cd/m2 -> 4002, G' 314.66 -> 315 (31.466 cd/m2), B' 1934.8 -> 1935.
// Letterboxed frames over the whole picture: half black, a quarter each
// grey; the average (6.7323 + 789.06) / 4 = 198.95 cd/m2 -> 1989. Over the
// crop, half each grey, (6.7323 + 789.06) / 2 -> 3979, and entry 10 holds
// the share of the picture measured: 50.
const FrameFields kLetterboxed = {{7891, 7891, 7891}, 1989, {0, 7891, 100, 0, 0, 67, 7891, 7891, 7891}};
// Ranks behind the values: the crop has 4096 pixels, so 50 % is rank 2048, the last pixel of the
// darker grey (67), and 75 % is already 7891. The whole picture has 8192, so its 50 % is rank
// 4096, the last black pixel (0), and its 75 % is rank 6144, the last at 67.
const FrameFields kLetterboxedCropped = {{7891, 7891, 7891}, 3979, {67, 7891, 50, 67, 67, 7891, 7891, 7891, 7891}};
// The average is 4002, not a mean over the three components, because what is averaged is the
// largest component of each pixel, here red. The picture has no bars, so the same values hold with
// and without --crop auto.
const FrameFields kColour = {{4002, 315, 1935}, 4002, {4002, 4002, 100, 4002, 4002, 4002, 4002, 4002, 4002}};

// Compares exactly, which the worked-out pictures allow. The index list is checked too, since the
// values are matched by position only.
void expect_fields(const json& scene, const FrameFields& want) {
  const FrameFields got = fields_of(scene);
  EXPECT_EQ(got.maxscl, want.maxscl);
  EXPECT_EQ(got.average, want.average);
  EXPECT_EQ(got.distribution, want.distribution);
  EXPECT_EQ(scene["LuminanceParameters"]["LuminanceDistributions"]["DistributionIndex"].get<std::vector<uint32_t>>(),
            kPercentages);
}

TEST(GenerateCommand, SyntheticPicturesGiveWhatTheirCodesWorkOutTo) {
  ScratchDir dir;
  struct Container {
    SyntheticCodec codec;
    const char* name;
  } const containers[] = {{SyntheticCodec::hevc, "two.hevc"}, {SyntheticCodec::hevc, "two.mkv"},
                          {SyntheticCodec::hevc, "two.mp4"},  {SyntheticCodec::av1, "two.ivf"},
                          {SyntheticCodec::av1, "two.mkv"},   {SyntheticCodec::av1, "two.mp4"},
                          {SyntheticCodec::av1, "two.obu"}};
  for (const Container& c : containers) {
    // The codec goes into the file name because two.mkv and two.mp4 occur once for each codec.
    const std::string video = (dir.path() / (std::string(c.codec == SyntheticCodec::hevc ? "hevc-" : "av1-") + c.name)).string();
    SCOPED_TRACE(video);
    write_synthetic_video(video, c.codec, two_scenes());
    for (const bool crop : {false, true}) {
      SCOPED_TRACE(crop ? "--crop auto" : "--crop none");
      const std::string out = (dir.path() / "out.json").string();
      const ToolRun run = run_tool({"generate", video, "--crop", crop ? "auto" : "none", "-o", out});
      // out.json is reused by each run, so a failed run has to stop here: reading on could judge
      // the file the previous run left.
      ASSERT_EQ(run.status, 0) << run.err;
      const json j = read_json(out);
      ASSERT_EQ(j["SceneInfo"].size(), 6u);
      for (size_t f = 0; f < 6; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const json& s = j["SceneInfo"][f];
        // Frame 4, for example, is scene 1, frame 1 within its scene and frame 4 of the sequence.
        EXPECT_EQ(s["SceneId"], f < 3 ? 0 : 1);
        EXPECT_EQ(s["SceneFrameIndex"], f % 3);
        EXPECT_EQ(s["SequenceFrameIndex"], f);
        // Without --target-display there is no curve, which goes with profile A below; the target
        // curve test expects profile B.
        EXPECT_FALSE(s.contains("BezierCurveData"));
        expect_fields(s, f >= 3 ? kColour : crop ? kLetterboxedCropped : kLetterboxed);
      }
      EXPECT_EQ(j["SceneInfoSummary"]["SceneFirstFrameIndex"], json::array({0, 3}));
      EXPECT_EQ(j["ToolInfo"]["Tool"], "velmora");
      EXPECT_EQ(j["JSONInfo"]["HDR10plusProfile"], "A");
      // Compared with crop rather than expected true, so the line must also be absent under --crop
      // none. The window is X,Y,W,H: 32 rows from row 16.
      EXPECT_EQ(contains(run.out, "scene 0 (frames 0 to 2): crop 0,16,128,32\n"), crop) << run.out;
      EXPECT_EQ(contains(run.out, "scene 1 (frames 3 to 5): crop 0,0,128,64\n"), crop) << run.out;
    }
  }
}

TEST(GenerateCommand, ScenesPerFrameFromAFileAndWithinAFrameRange) {
  ScratchDir dir;
  const std::string video = (dir.path() / "two.hevc").string();
  write_synthetic_video(video, SyntheticCodec::hevc, two_scenes());
  const std::string starts = (dir.path() / "starts.txt").string();
  // Scenes start at 0, 2 and 5; the blank line must be passed over. The unnamed stream closes at
  // the end of the statement, so the text is on disk before the tool runs.
  std::ofstream(starts) << "0\n2\n\n5\n";
  // fields may be shorter than scene_ids: only the leading frames it lists are compared. The
  // second case leaves its pooled scene to the separate run below.
  struct Case {
    std::vector<std::string> args;
    std::vector<int> scene_ids;
    std::vector<FrameFields> fields;
  } const cases[] = {
      {{"--scenes", "none"}, {0, 1, 2, 3, 4, 5}, {kLetterboxed, kLetterboxed, kLetterboxed, kColour, kColour, kColour}},
      // The scene of frames 2 to 4 pools a letterboxed frame with two of
      // the colour: maxSCL the largest, and the pooled distribution.
      {{"--scenes", starts, "--frames", "1-4"}, {0, 1, 1, 1}, {kLetterboxed}},
  };
  for (const Case& c : cases) {
    const std::string out = (dir.path() / "out.json").string();
    std::vector<std::string> args = {"generate", video, "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = run_tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const json j = read_json(out);
    ASSERT_EQ(j["SceneInfo"].size(), c.scene_ids.size());
    // Entries count from the start of the frame range: with --frames 1-4, entry 0 is the video's
    // frame 1, still in scene 0, and entries 1 to 3 are frames 2 to 4 in scene 1.
    for (size_t f = 0; f < c.scene_ids.size(); ++f) EXPECT_EQ(j["SceneInfo"][f]["SceneId"], c.scene_ids[f]) << f;
    for (size_t f = 0; f < c.fields.size(); ++f) expect_fields(j["SceneInfo"][f], c.fields[f]);
  }
  // Frames 2 to 4 of the file's scenes: 8192 pixels of each frame; the
  // letterboxed one gives 4096 black and 2048 of each grey, the two colour
  // frames 16384 at 4002. Sorted, of 24576: black up to rank 4096, 67 up
  // to 6144, 4002 up to 22528, 7891 above. 1 % (rank 246) black, 25 %
  // (6144) 67, 50 % to 90 % (22119) 4002, 95 % (23348) and 99 % 7891; the
  // brightest 5 % (1229) all 7891.
  const std::string out = (dir.path() / "out.json").string();
  ASSERT_EQ(run_tool({"generate", video, "-o", out, "--scenes", starts, "--frames", "1-4"}).status, 0);
  const FrameFields pooled = fields_of(read_json(out)["SceneInfo"][1]);
  EXPECT_EQ(pooled.maxscl, (std::vector<uint32_t>{7891, 7891, 7891}));
  // The frames are equal in size, so the pooled mean is the mean of the three frame averages:
  // (1989.48 + 8003.672) / 3 = 3331.05, giving 3331.
  EXPECT_EQ(pooled.average, static_cast<uint32_t>(std::lround((1989.48 + 2 * 4001.836) / 3)));
  EXPECT_EQ(pooled.distribution, (std::vector<uint32_t>{0, 7891, 100, 67, 4002, 4002, 4002, 7891, 7891}));

  // message is a fragment looked for in the error output. The video has frames 0 to 5 and is 128
  // wide, so 7-9 selects nothing and a window 200 wide does not fit.
  struct Bad {
    std::vector<std::string> args;
    std::string message;
  } const bad[] = {
      {{"--crop", "0,0,200,64"}, "--crop \"0,0,200,64\": X,Y,W,H of a window within the 128x64 picture"},
      {{"--frames", "7-9"}, "no pictures in --frames"},
      {{"--frames", "4-2"}, "--frames \"4-2\": A-B"},
      {{"--target-display", "0"}, "--target-display"},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> args = {"generate", video, "-o", out};
    args.insert(args.end(), b.args.begin(), b.args.end());
    const ToolRun run = run_tool(args);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(contains(run.err, b.message)) << run.err;
  }
  // Overwrites the starts file the runs above depend on, so this check has to come after them. The
  // third line, 2, falls below the 3 before it.
  std::ofstream(starts) << "0\n3\n2\n";
  const ToolRun falling = run_tool({"generate", video, "-o", out, "--scenes", starts});
  EXPECT_TRUE(contains(falling.err, "line 3: the scene starts must rise")) << falling.err;
}

// Each statistic of every frame of the real pictures, computed here from
// the decoded samples with the BT.2020 matrix and PQ in double precision:
// maxSCL from the largest signal of each component, the percentiles as
// nearest ranks of the sorted maxRGB, entry 5 the mean of the brightest 5 %.
FrameFields plain_statistics(const velmora_cli::Picture& p) {
  const double kr = 0.2627, kb = 0.0593, kg = 1 - kr - kb;
  // Ten-bit limited range puts luma on 64 to 940 and chroma on 64 to 960 around 512; in full range
  // both span 1023 codes.
  const double luma_offset = p.full_range ? 0 : 64, luma_span = p.full_range ? 1023 : 876,
               chroma_span = p.full_range ? 1023 : 896;
  std::vector<double> max_rgb;
  max_rgb.reserve(p.luma.size());
  double largest[3] = {0, 0, 0}, sum = 0;
  // One index serves all three planes, so the picture must carry cb and cr at the full size of
  // luma.
  for (size_t i = 0; i < p.luma.size(); ++i) {
    const double y = (p.luma[i] - luma_offset) / luma_span, cb = (p.cb[i] - 512.0) / chroma_span,
                 cr = (p.cr[i] - 512.0) / chroma_span;
    // Inverts the luma equation for R', G' and B'. For the test colour 480, 560, 620, y is 416/876
    // = 0.4749 and cr is 108/896 = 0.1205, so R' = 0.4749 + 1.4746 * 0.1205 = 0.6526.
    double rgb[3] = {y + 2 * (1 - kr) * cr, y - 2 * kb * (1 - kb) / kg * cb - 2 * kr * (1 - kr) / kg * cr,
                     y + 2 * (1 - kb) * cb};
    double top = 0;
    for (int c = 0; c < 3; ++c) {
      // Codes outside the nominal range, or colours outside the RGB cube, give signals below 0 or
      // above 1. They are limited before either maximum is taken, so they cannot raise maxSCL or
      // reach the PQ curve.
      rgb[c] = std::clamp(rgb[c], 0.0, 1.0);
      largest[c] = std::max(largest[c], rgb[c]);
      top = std::max(top, rgb[c]);
    }
    // PQ rises with the signal, so the largest component can be picked first and converted once.
    // The sum has to be of light: a mean of signals would convert to a different value.
    max_rgb.push_back(velmora_cli::pq_light(top));
    sum += max_rgb.back();
  }
  // Both the brightest 5 % and the nearest ranks below read positions in ascending order.
  std::sort(max_rgb.begin(), max_rgb.end());
  auto steps = [](double cd) { return static_cast<uint32_t>(std::lround(cd * 10)); };
  FrameFields f;
  for (double l : largest) f.maxscl.push_back(steps(velmora_cli::pq_light(l)));
  f.average = steps(sum / static_cast<double>(max_rgb.size()));
  const size_t n = max_rgb.size();
  for (uint32_t percent : kPercentages) {
    // The command is run without --crop for these pictures, so the whole picture is measured.
    if (percent == 10) {
      f.distribution.push_back(100);
    } else if (percent == 5) {
      // Rounded up, so a non-empty picture gives at least one pixel to divide by: 8192 pixels give
      // 409.6, hence 410.
      const size_t count = (n * 5 + 99) / 100;
      double top = 0;
      for (size_t i = n - count; i < n; ++i) top += max_rgb[i];
      f.distribution.push_back(steps(top / static_cast<double>(count)));
    } else {
      // Nearest rank, rounded up and counted from 1, hence the - 1 on the index: 1 % of 8192 is
      // 81.92, rank 82, index 81.
      const size_t rank = std::max<size_t>(1, (n * percent + 99) / 100);
      f.distribution.push_back(steps(max_rgb[rank - 1]));
    }
  }
  return f;
}

// Allows one 0.1 cd/m2 step, as two computations may round to different sides. The values are
// widened to signed before subtracting, because an unsigned difference would wrap when got is the
// smaller. A failed ASSERT leaves only this helper, not the calling test.
void expect_within_a_step(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_LE(std::abs(static_cast<int64_t>(got[i]) - static_cast<int64_t>(want[i])), 1)
        << what << " entry " << i << ": " << got[i] << " against " << want[i];
}

TEST(GenerateCommand, RealPicturesAgreeWithAPlainPerPixelComputation) {
  ScratchDir dir;
  for (const char* name : {"ToS-s01.h265", "ToS-s07.h265"}) {
    SCOPED_TRACE(name);
    const std::string out = (dir.path() / "out.json").string();
    const ToolRun run = run_tool({"generate", picture_path(name), "--scenes", "none", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    const json j = read_json(out);
    velmora_cli::PictureSource source(picture_path(name), 1, "the test");
    velmora_cli::Picture picture;
    size_t frame = 0;
    for (; source.next(&picture); ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      ASSERT_LT(frame, j["SceneInfo"].size());
      const FrameFields want = plain_statistics(picture);
      const FrameFields got = fields_of(j["SceneInfo"][frame]);
      expect_within_a_step(got.maxscl, want.maxscl, "maxSCL");
      expect_within_a_step({got.average}, {want.average}, "average");
      expect_within_a_step(got.distribution, want.distribution, "distribution");
    }
    EXPECT_EQ(frame, j["SceneInfo"].size());
  }
}

// The neutral axis of the library's LUT on a display at `peak`, as 10-bit
// PQ codes of the light it shows.
std::vector<double> neutral_axis(const std::vector<uint8_t>& payload, float peak) {
  const velmora_cli::Lut lut = velmora_cli::generate_lut(payload, velmora_cli::Display{peak, 0.0f, 17});
  std::vector<double> codes;
  for (size_t i = 0; i < 17; ++i) {
    // Equal steps along the three axes, with strides 1, 17 and 289 = 17 * 17. The diagonal runs
    // from entry 0 to 16 * 307 = 4912, the last of 17 * 17 * 17.
    const size_t at = i + 17 * i + 289 * i;
    // Plane values are relative to the peak, so they are scaled to cd/m2 before PQ. Three codes
    // are added for each lattice point, 51 in all.
    for (int c = 0; c < 3; ++c)
      codes.push_back(velmora_cli::pq_signal(static_cast<double>(lut.planes[c][at]) * peak) * 1023.0);
  }
  return codes;
}

// Frames refer to payloads by index, so several may share one; the result is spread out to one
// payload a frame and can be indexed by frame.
std::vector<std::vector<uint8_t>> json_payloads(const std::string& path) {
  const auto in = velmora_media::read_metadata_input(path, velmora_media::InputKind::automatic, true);
  std::vector<std::vector<uint8_t>> out;
  for (const auto& f : in.timeline.frames) out.push_back(in.timeline.payloads[f.payload]);
  return out;
}

TEST(GenerateCommand, TheTargetCurveFollowsTheStatisticsCurveOnTheLibrarysNeutralAxis) {
  ScratchDir dir;
  for (const char* name : {"ToS-s01.h265", "ToS-s07.h265"}) {
    const std::string without = (dir.path() / "without.json").string();
    ASSERT_EQ(run_tool({"generate", picture_path(name), "-o", without}).status, 0);
    const auto statistics = json_payloads(without);
    for (const char* target : {"400", "1000"}) {
      SCOPED_TRACE(std::string(name) + " at " + target);
      const std::string with = (dir.path() / "with.json").string();
      const ToolRun run = run_tool({"generate", picture_path(name), "--target-display", target, "-o", with});
      ASSERT_EQ(run.status, 0) << run.err;
      // Within 2 codes; a record for a brighter target says so.
      EXPECT_TRUE(contains(run.out, std::string("curve for ") + target + " cd/m2 within 0.") ||
                  contains(run.out, std::string("curve for ") + target + " cd/m2 within 1."))
          << run.out;
      const bool brighter = contains(run.out, "written as the curve for ");
      const json j = read_json(with);
      EXPECT_EQ(j["JSONInfo"]["HDR10plusProfile"], "B");
      const auto curves = json_payloads(with);
      ASSERT_EQ(curves.size(), statistics.size());
      const float peak = std::stof(target);
      for (size_t f = 0; f < curves.size(); ++f) {
        if (f > 0 && j["SceneInfo"][f]["SceneFrameIndex"] != 0) continue;  // one check a scene
        const int written = j["SceneInfo"][f]["TargetedSystemDisplayMaximumLuminance"];
        if (brighter) {
          EXPECT_GT(written, std::stoi(target));
        } else {
          EXPECT_EQ(written, std::stoi(target));
        }
        EXPECT_LE(j["SceneInfo"][f]["BezierCurveData"]["Anchors"].size(), 9u);
        const std::vector<double> fitted = neutral_axis(curves[f], peak), wanted = neutral_axis(statistics[f], peak);
        for (size_t i = 0; i < fitted.size(); ++i) EXPECT_NEAR(fitted[i], wanted[i], 2.0) << "lattice point " << i / 3;
      }
    }
  }
}

TEST(GenerateCommand, TheJsonIsTakenByEveryCommandThatReadsMetadata) {
  ScratchDir dir;
  const std::string json_path = (dir.path() / "generated.json").string();
  ASSERT_EQ(run_tool({"generate", picture_path("ToS-s01.h265"), "--target-display", "400", "-o", json_path}).status, 0);
  const std::string payloads = (dir.path() / "generated.bin").string();
  const std::string frame = (dir.path() / "frame.png").string();
  // encode and render write the two files examined after the loop; the other commands are judged
  // by status and, for validate, by its summary.
  const std::vector<std::vector<std::string>> commands = {
      {"encode", json_path, "-o", payloads},
      {"inspect", json_path},
      {"validate", json_path},
      {"render", picture_path("ToS-s01.h265"), "--metadata", json_path, "--peak", "100", "--frame", "0", "-o", frame},
  };
  for (const auto& args : commands) {
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
    if (args[0] == "validate") {
      EXPECT_TRUE(contains(run.out, "6 pass, 0 fail")) << run.out;
    }
  }
  EXPECT_TRUE(fs::is_regular_file(frame));
  EXPECT_GT(fs::file_size(payloads), 0u);
}

// generate - reads the pictures from standard input (a pipe from ffmpeg),
// once: the JSON and the report equal generate FILE's, --compare's carried
// metadata included, for raw HEVC and for Matroska through the pipe. What
// holds no pictures is refused at its start, as a file is.
TEST(GenerateCommand, StandardInputGivesWhatTheFileGives) {
  ScratchDir dir;
  struct Case {
    std::string input;
    std::vector<std::string> options;
  } const cases[] = {
      {picture_path("ToS-s07.h265"), {"--compare", "--target-display", "400"}},
      {picture_path("ToS-s01.h265"), {}},
      {tool_fixture_path("hdr10plus_av1.mkv"), {"--compare"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto generate = [&](const std::string& input, const std::string& name, const std::string& stdin_bytes) {
      std::vector<std::string> args = {"generate", input, "-o", (dir.path() / name).string()};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const Spawned run = spawn_tool(args, dir.path(), "", stdin_bytes);
      EXPECT_EQ(run.status, 0) << run.err;
      return std::make_pair(read_file((dir.path() / name).string()), run.out);
    };
    const auto from_file = generate(c.input, "file.json", "");
    const auto from_pipe = generate("-", "pipe.json", read_file(c.input));
    EXPECT_GT(from_file.first.size(), 100u);
    EXPECT_EQ(from_pipe.first, from_file.first);
    EXPECT_EQ(from_pipe.second, from_file.second);
  }
  struct Refused {
    std::string bytes;
    std::vector<std::string> options;
    std::string message;
    int status = 1;
  } const refused[] = {
      {std::string(1 << 20, '\0'), {}, "standard input: no pictures: its start is no HEVC or AV1 stream or container"},
      {std::string(1 << 20, '\0'), {"--compare"}, "standard input: byte 0: cannot tell what this file holds"},
      {read_file(stream_path("single-frame-metadata.json")), {}, "standard input: no pictures: it holds HDR10+ metadata alone"},
      {"", {}, "standard input: no pictures: it is empty"},
      {read_file(picture_path("ToS-s07.h265")), {"--chunk", "1/2"}, "-: --chunk and --partial read a file", 2},
  };
  auto* previous_pipe = std::signal(SIGPIPE, SIG_IGN);  // the refusals stop reading at once
  for (const Refused& r : refused) {
    std::vector<std::string> args = {"generate", "-", "-o", (dir.path() / "refused.json").string()};
    args.insert(args.end(), r.options.begin(), r.options.end());
    const Spawned run = spawn_tool(args, dir.path(), "", r.bytes);
    EXPECT_EQ(run.status, r.status) << r.message;
    EXPECT_TRUE(contains(run.err, r.message)) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "refused.json"));
  }
  std::signal(SIGPIPE, previous_pipe);
}

// Standard input that is a regular file (`generate - < film.mp4`) is
// seeked in as the file is: an MP4 whose index comes after its pictures
// reads as the file does.
TEST(GenerateCommand, StandardInputFromAFileIsSeekedIn) {
  ScratchDir dir;
  const std::string film = (dir.path() / "film.mp4").string();
  ASSERT_EQ(run_tool({"inject", picture_path("ToS-s01.h265"), "--metadata", picture_path("ToS-s01.h265"), "--fps",
                      "24", "-o", film})
                .status,
            0);
  const std::string head = read_file(film).substr(0, 64);
  ASSERT_NE(head.find("mdat"), std::string::npos) << "the pictures before the index";
  const ToolRun from_file = run_tool({"generate", film});
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  const int saved_stdin = dup(0);
  const int fd = open(film.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 0), 0);
  close(fd);
  const ToolRun from_stdin = run_tool({"generate", "-"});
  dup2(saved_stdin, 0);
  close(saved_stdin);
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, from_file.out);
}

// generate - --compare stopped by SIGTERM while its pipe's writer is idle:
// it ends at once with 143, though its reader sits on a pipe nobody writes
// to or closes (here the writer closes only after the run has ended).
TEST(GenerateCommand, StandardInputStopsOnASignalWhileThePipeIsIdle) {
  ScratchDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const int saved_stdin = dup(0);
  ASSERT_EQ(dup2(fds[0], 0), 0);
  close(fds[0]);
  const std::string bytes = read_file(picture_path("ToS-s07.h265"));
  ASSERT_EQ(write(fds[1], bytes.data(), 4096), 4096);  // a start, then nothing
  auto* previous = std::signal(SIGTERM, [](int) {});
  std::atomic<bool> ended{false};
  std::thread interrupter([&ended] {
    while (!ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!ended) std::raise(SIGTERM);
    }
  });
  const ToolRun run = run_tool({"generate", "-", "--compare", "-o", (dir.path() / "x.json").string()});
  ended = true;
  interrupter.join();
  std::signal(SIGTERM, previous);
  close(fds[1]);
  dup2(saved_stdin, 0);
  close(saved_stdin);
  EXPECT_EQ(run.status, 143) << run.err;
  EXPECT_TRUE(contains(run.err, "interrupted")) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "x.json"));
}

// The commands that decode pictures name themselves when they refuse a
// picture, and generate, which measures HDR10 without HDR10+, does not
// lean on HDR10+ metadata to take an unspecified transfer as PQ.
TEST(GenerateCommand, PictureMessagesNameTheCommandAndHdr10) {
  ScratchDir dir;
  const std::string out = (dir.path() / "out.json").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  } const cases[] = {
      {{"generate", tool_fixture_path("eight_bit.h265"), "-o", out}, 1, "pictures are yuv420p; generate takes 10-bit"},
      {{"fidelity", tool_fixture_path("eight_bit.h265"), "--peak", "400"}, 1, "pictures are yuv420p; fidelity takes 10-bit"},
      {{"lut-error", tool_fixture_path("not_pq.h265"), "--peak", "400"}, 1, "not PQ (SMPTE ST 2084); lut-error takes 10-bit"},
      {{"generate", tool_fixture_path("transfer_not_given.h265"), "-o", out}, 0,
       "unspecified; taken as PQ BT.2020, as HDR10 and HDR10+ video carries it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(contains(run.err, c.says)) << run.err;
    EXPECT_FALSE(contains(run.err, "render takes")) << run.err;
    EXPECT_FALSE(contains(run.err, "HDR10+ metadata implies")) << run.err;
  }
}

TEST(GenerateCommand, RefusesWhatItCannotReadOrWriteAndLeavesTheOldFile) {
  ScratchDir dir;
  const std::string out = (dir.path() / "kept.json").string();
  std::ofstream(out) << "old";
  const std::string cut = (dir.path() / "cut.h265").string();
  const std::string whole = read_file(picture_path("ToS-s01.h265"));
  // The first 200 bytes only, so the stream breaks off early.
  std::ofstream(cut, std::ios::binary) << whole.substr(0, 200);
  // Two inputs that yield no picture, then two outputs that cannot be written: /dev/full opens but
  // refuses the data with "no space left", and a directory cannot be opened as a file.
  const std::vector<std::vector<std::string>> runs = {
      {"generate", cut, "-o", out},
      {"generate", "/dev/zero", "-o", out},
      {"generate", picture_path("ToS-s01.h265"), "-o", "/dev/full"},
      {"generate", picture_path("ToS-s01.h265"), "-o", dir.path().string()},
  };
  for (const auto& args : runs) {
    const ToolRun run = run_tool(args);
    EXPECT_NE(run.status, 0) << args[1] << " -o " << args[3];
    EXPECT_FALSE(run.err.empty());
  }
  // The first two runs were aimed at this file, so its text shows that a failed run does not
  // truncate or replace it.
  EXPECT_EQ(read_file(out), "old");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // Directory order is unspecified, hence the sort. The exact list also proves that no temporary
  // file stays behind; cut.h265 is the test's own input.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"cut.h265", "kept.json"}));
}

}  // namespace
