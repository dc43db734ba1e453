// render in segments: each chunk's video (--frames, --chunk), joined by
// merge in any order, decodes to one run's frames with one run's
// timestamps, continuous from 0; segments that make no one film are
// refused, naming them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/chunk_film.h"
#include "tools/velmora/commands/external_tools.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;

// Each packet's presentation time in milliseconds, in presentation order.
std::vector<long> packet_times(const std::string& path) {
  // The csv=p=0 form prints the bare pts with no section name or header, so each non-empty line
  // parses with std::stol. The values are ticks of the stream's time base, which is one
  // millisecond at Matroska's default timestamp scale.
  std::istringstream lines(
      command_output("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" + path + "'"));
  std::vector<long> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::stol(line));
  // ffprobe lists packets as they are stored, which is decoding order; with reordered frames their
  // pts go up and down, so front() is the film's first time only after this sort.
  std::sort(times.begin(), times.end());
  return times;
}

// Builds one film and its generated metadata per test; render() then makes whole or partial videos
// from that same pair, so that only the segment options differ between them.
class RenderSegments : public ::testing::Test {
 protected:
  // Without the three programs the test is skipped before anything is generated. The ASSERT ends
  // SetUp on failure, and gtest then does not run the test body.
  void SetUp() override {
    if (!have_program("ffmpeg") || !have_program("ffprobe") || !have_program("mkvmerge"))
      GTEST_SKIP() << "ffmpeg, ffprobe or mkvmerge is not installed";
    film_ = chunk_film_path("film.mkv");
    metadata_ = (dir_.path() / "film.json").string();
    ASSERT_EQ(run_tool({"generate", film_, "-o", metadata_}).status, 0);
  }
  // Renders film_ into the scratch directory and returns the output path. A failed run is recorded
  // by EXPECT but the path still comes back, so later checks in the test also run.
  std::string render(const std::string& name, const std::vector<std::string>& more) {
    const std::string out = (dir_.path() / name).string();
    // Lossless encoding lets pictures from separate encodes be compared by hash; a lossy encoder
    // could decode to other pixels when its run starts at another frame.
    std::vector<std::string> args = {"render", film_, "--metadata", metadata_, "--peak", "400", "--lossless",
                                     "--threads", "2", "-o", out};
    args.insert(args.end(), more.begin(), more.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return out;
  }
  ScratchDir dir_;
  std::string film_, metadata_;
};

TEST_F(RenderSegments, JoinedSegmentsAreOneRunsFramesAndTimes) {
  const std::string one = render("one.mkv", {});
  const std::vector<std::string> frames = decoded_picture_hashes(one);
  // Both chunkings below rest on this length: the three --frames ranges cover 0-13, 14-111 and
  // 112-223, which is 14 + 98 + 112 = 224 frames.
  ASSERT_EQ(frames.size(), 224u);
  const std::vector<long> times = packet_times(one);
  // Segments by --chunk of 3, and by --frames as a plan of 16-frame chunks
  // gives them; merged in shuffled order.
  const std::vector<std::vector<std::vector<std::string>>> chunkings = {
      {{"--chunk", "2/3"}, {"--chunk", "0/3"}, {"--chunk", "1/3"}},
      {{"--frames", "112-223"}, {"--frames", "0-13"}, {"--frames", "14-111"}},
  };
  for (const auto& chunking : chunkings) {
    std::vector<std::string> merge = {"merge"};
    // The index is the place in the shuffled list, not in the film: seg_0.mkv holds the last
    // segment. The second chunking writes the same names again, so render and merge must replace
    // existing files.
    for (size_t i = 0; i < chunking.size(); ++i) merge.push_back(render("seg_" + std::to_string(i) + ".mkv", chunking[i]));
    const std::string joined = (dir_.path() / "joined.mkv").string();
    merge.insert(merge.end(), {"-o", joined});
    const ToolRun run = run_tool(merge);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(decoded_picture_hashes(joined), frames);
    EXPECT_EQ(packet_times(joined), times);
    EXPECT_EQ(packet_times(joined).front(), 0);
    // mkvmerge -J identifies the file as JSON; a join that left segments as separate tracks would
    // show more than one here.
    const nlohmann::json info = nlohmann::json::parse(command_output("mkvmerge -J '" + joined + "'"));
    EXPECT_TRUE(info["container"]["recognized"].get<bool>());
    EXPECT_EQ(info["tracks"].size(), 1u);
  }
}

TEST_F(RenderSegments, SegmentsThatMakeNoOneFilmAreRefused) {
  // The ranges a and b together cover all 224 frames, mid cuts across their border, and whole is
  // rendered without --frames.
  const std::string a = render("a.mkv", {"--frames", "0-99"}), b = render("b.mkv", {"--frames", "100-223"}),
                    mid = render("c.mkv", {"--frames", "90-150"}), whole = render("whole.mkv", {});
  const std::string other_film = chunk_film_path("film.hevc");
  const std::string other = (dir_.path() / "other.mkv").string();
  // Takes the same metadata and frame range as b but another source film, so it would fill the gap
  // after a; the refusal must come from the film and not from missing frames.
  ASSERT_EQ(run_tool({"render", other_film, "--metadata", metadata_, "--peak", "400", "--frames", "100-223", "-o", other})
                .status,
            0);
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    std::string message;
  } const cases[] = {
      {"missing", {a}, "frames 100 to 223 of the film's 224 are in no segment"},
      {"duplicated", {a, b, b}, "holds the same frames as " + b},
      {"overlapping", {a, mid, b}, mid + " (frames 90 to 150) overlaps " + a},
      {"another film", {a, other}, other + ": a segment of another film"},
      {"no segment", {a, whole}, whole + ": not a segment of velmora render --frames"},
  };
  // No case may create this file, and it is shared by them all, so a file left by one case would
  // also fail those after it.
  const std::string out = (dir_.path() / "joined.mkv").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"merge"};
    args.insert(args.end(), c.parts.begin(), c.parts.end());
    args.insert(args.end(), {"-o", out});
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // A joined video replaces only a regular file.
  const std::string fifo = (dir_.path() / "fifo.mkv").string(), directory = (dir_.path() / "dir.mkv").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(directory);
  // Here a and b are a complete set, which leaves the target as the one reason to refuse. Opening
  // a FIFO for writing with no reader would block, so the refusal has to come before such an open.
  for (const std::string& target : {fifo, directory}) {
    const ToolRun run = run_tool({"merge", a, b, "-o", target});
    EXPECT_EQ(run.status, 1) << target;
    EXPECT_TRUE(contains(run.err, target)) << run.err;
  }
  // The directory must still be empty: nothing was written inside it under another name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), std::filesystem::directory_iterator()), 0);
  // Segments make a video, partials JSON.
  const ToolRun into_json = run_tool({"merge", a, b, "-o", (dir_.path() / "film.json").string()});
  EXPECT_EQ(into_json.status, 2);
  EXPECT_TRUE(contains(into_json.err, "video segments join into a .mkv file")) << into_json.err;
  const ToolRun into_video = run_tool({"merge", metadata_, "-o", out});
  EXPECT_EQ(into_video.status, 2);
  EXPECT_TRUE(contains(into_video.err, "partials merge into JSON, not a video")) << into_video.err;
}

}  // namespace
