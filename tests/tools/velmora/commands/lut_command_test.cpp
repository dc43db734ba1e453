// lut: the library's LUT for a payload, a frame, every frame or every
// scene, as text files, and the curve dump beside them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"
#include "velmora/velmora.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;

// The payload is 44 hex digits, 22 bytes. The refusal test below cuts it to 40 digits, 20 bytes,
// to make it end too early.
const char kPayload[] = "b5003c0001040140001f430d40c35030d409c4000000";

// The text file's lattice values are the planes the host gets from the
// library for the same payload and display, bit for bit.
TEST(LutCommand, WritesTheLibrarysLutForAPayload) {
  // The command writes the LUT for the payload, then the test calls the library itself with the
  // same payload, peak, black level and grid size, and compares the two results.
  ScratchDir dir;
  const std::string out = (dir.path() / "frame.txt").string();
  const ToolRun run = run_tool({"lut", "--hex", kPayload, "--peak", "1000", "--black", "0.05", "--grid", "9", "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "LUT (9^3 points): " + out + "\n");

  FrameColorMetadata meta;
  // Fields not set below stay zero, so nothing left on the stack can reach the library and make
  // the two results differ.
  std::memset(&meta, 0, sizeof meta);
  const std::vector<uint8_t> payload = hex_bytes(kPayload);
  std::memcpy(meta.dynamic_metadata.payload, payload.data(), payload.size());
  // The payload is copied into a fixed block, so its length has to be given separately; without it
  // the block would claim zero bytes.
  meta.dynamic_metadata.length = static_cast<uint16_t>(payload.size());
  TMParams_perCase params;
  std::memset(&params, 0, sizeof params);
  params.max_luminance = 1000.0f;
  params.min_luminance = 0.05f;
  params.grid_size = 9;
  // Nine points on each axis give 9 x 9 x 9 = 729 values a plane. LutPlanes holds bare pointers
  // into these vectors, which must keep their size and outlive the call.
  std::vector<float> r(729), g(729), b(729);
  LutPlanes planes{{r.data(), g.data(), b.data()}};
  DynamicGrid grid;
  std::memset(&grid, 0, sizeof grid);
  ASSERT_EQ(tone_mapping_core_HDR10Plus(&params, &meta, &planes, &grid), 0);

  const std::vector<std::string> lines = lines_of(read_file(out));
  // Three lines come first, then grid_size and bit_depth, then one line for each axis, then the
  // lattice: 3 + 2 + 3 + 729 = 737. The fixed indices below depend on this.
  ASSERT_EQ(lines.size(), 3u + 2 + 3 + 729);
  EXPECT_EQ(lines[3], "grid_size 9");
  EXPECT_EQ(lines[4], "bit_depth 12");
  for (int c = 0; c < 3; ++c) {
    std::istringstream axis(lines[5 + c]);
    std::string name;
    axis >> name;
    for (int i = 0; i < 9; ++i) {
      uint32_t code = 0;
      axis >> code;
      EXPECT_EQ(code, grid.points[i][c]) << name << " " << i;
    }
  }
  for (size_t i = 0; i < 729; ++i) {
    float v[3];
    ASSERT_EQ(std::sscanf(lines[8 + i].c_str(), "%g %g %g", &v[0], &v[1], &v[2]), 3);
    // Comparing bytes instead of values tells -0 from 0 and demands that the printed decimals read
    // back to exactly the same float. A shorter number format in the writer would fail here.
    ASSERT_EQ(std::memcmp(&v[0], &r[i], 4), 0) << "point " << i;
    ASSERT_EQ(std::memcmp(&v[1], &g[i], 4), 0) << "point " << i;
    ASSERT_EQ(std::memcmp(&v[2], &b[i], 4), 0) << "point " << i;
  }
}

TEST(LutCommand, CurveDumpGoesBesideTheLutAndTheWorkingDirectoryStays) {
  ScratchDir dir;
  // Taken before the run, so that the checks at the end can show that the directory is unchanged
  // and that no dump was left in it.
  const fs::path here = fs::current_path();
  const std::string out = (dir.path() / "sub" / "lut.txt").string();
  // The LUT goes into a subdirectory, so a dump placed in the scratch directory itself would not
  // be found beside it.
  fs::create_directories(dir.path() / "sub");
  const ToolRun run = run_tool({"lut", stream_path("single-frame.hevc"), "--frame", "0", "--peak", "600", "-o", out, "--dump"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path dump = dir.path() / "sub" / "tmp_tonemap_dump_0000.txt";
  EXPECT_TRUE(contains(run.out, "curve dump: " + dump.string() + "\n")) << run.out;
  const std::vector<std::string> lines = lines_of(read_file(dump));
  ASSERT_EQ(lines.size(), 1u + 3 + 1024);  // display range, grid, curve
  // The first line is the display's range. Without --black the lower end is 0, and the upper end
  // is the 600 given as --peak.
  EXPECT_EQ(lines[0], "0.000000000 600.000000000");
  EXPECT_EQ(fs::current_path(), here);
  EXPECT_FALSE(fs::exists(here / "tmp_tonemap_dump_0000.txt"));
}

TEST(LutCommand, EveryFrameOrEveryScene) {
  ScratchDir dir;
  const std::string frames = (dir.path() / "frames").string(), scenes = (dir.path() / "scenes").string();
  // The slash at the end of the output name asks for a directory with one file a frame, numbered
  // from 0 in six digits.
  const ToolRun all = run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "1000", "--grid", "5", "-o", frames + "/"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "30 frame LUTs (5^3 points) in " + frames + "/: frame_000000.txt to frame_000029.txt\n");
  const ToolRun per_scene = run_tool({"lut", stream_path("dhdr10-opt.hevc"), "--peak", "1000", "--grid", "5", "-o", scenes + "/",
                                      "--per-scene", "--dump"});
  ASSERT_EQ(per_scene.status, 0) << per_scene.err;
  // The empty braces make an end iterator, so the distance is the number of directory entries; a
  // stray extra file would fail the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(frames), {}), 30);
  EXPECT_EQ(std::distance(fs::directory_iterator(scenes), {}), 12);  // six LUTs, six curve dumps
  EXPECT_TRUE(fs::exists(scenes + "/scene_0005.curve.txt"));
  // A scene's LUT is its frames' LUT: the lattice after the header lines.
  auto body = [](const std::string& path) {
    // The lines before grid_size are left out because they need not agree between two files. A
    // file without that word makes find return npos and substr throw.
    const std::string text = read_file(path);
    return text.substr(text.find("grid_size"));
  };
  // Frame 7 belongs to scene 1, so the two files must hold the same lattice. Frames 5 and 9 on the
  // next line are two frames of one scene.
  EXPECT_EQ(body(scenes + "/scene_0001.txt"), body(frames + "/frame_000007.txt"));
  EXPECT_EQ(body(frames + "/frame_000005.txt"), body(frames + "/frame_000009.txt"));

  // Frames of different scenes with peaks above the display's differ.
  const std::string a = (dir.path() / "a.txt").string(), b = (dir.path() / "b.txt").string();
  ASSERT_EQ(run_tool({"lut", stream_path("regular.mkv"), "--frame", "2", "--peak", "1000", "--grid", "5", "-o", a}).status, 0);
  ASSERT_EQ(run_tool({"lut", stream_path("regular.mkv"), "--frame", "3", "--peak", "1000", "--grid", "5", "-o", b}).status, 0);
  // The equalities above would also hold for a tool that wrote one and the same lattice
  // everywhere; this inequality rules that out.
  EXPECT_NE(body(a), body(b));
}

TEST(LutCommand, BadValuesAndBadInputFailClearlyAndLeaveWrittenFilesAlone) {
  ScratchDir dir;
  const std::string out = (dir.path() / "lut.txt").string();
  {
    // The inner braces close the stream, and so flush the text to disk, before the first run looks
    // at the file.
    std::ofstream old(out);
    old << "an earlier LUT\n";
  }
  // Status 1 stands for input that cannot be read or decoded, 2 for a bad option value. The peak
  // 1e-45 comes back as 1.4013e-45, the nearest float, so it is refused for its size and not as
  // zero.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--hex", "b5003c00zz"}, 1, "velmora: bad hex payload: character 9: 'z' is not a hex digit\n"},
      {{"--hex", std::string(kPayload).substr(0, 40)}, 1,
       "velmora: hex payload: frame 0: the library refused the frame (status -22): the payload ends before the metadata does\n"},
      {{stream_path("missing.hevc")}, 1, "cannot read: No such file or directory"},
      {{"--hex", kPayload, "--peak", "0"}, 2, "--peak 0: the display's peak luminance must be from 1 to 10000 cd/m2"},
      {{"--hex", kPayload, "--peak", "1e-45"}, 2, "--peak 1.4013e-45: the display's peak luminance must be from 1 to 10000"},
      {{"--hex", kPayload, "--peak", "10001"}, 2, "--peak 10001: the display's peak luminance must be from 1 to 10000"},
      {{"--hex", kPayload, "--peak", ""}, 2, "--peak: a number is needed"},
      {{"--hex", kPayload, "--peak", "100", "--black", "100"}, 2, "--black 100: the display's black level"},
      {{"--hex", kPayload, "--grid", "18"}, 2, "--grid"},
      {{"--hex", kPayload, "--peak", "nan"}, 2, "--peak nan"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"lut", "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Cases without a peak get one here, so that they fail for their own reason and not for a
    // missing option.
    if (std::find(args.begin(), args.end(), "--peak") == args.end()) args.insert(args.end(), {"--peak", "1000"});
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
  // Every case named this file with -o, so one read after the loop covers them all: a failing run
  // must not have truncated or replaced it.
  EXPECT_EQ(read_file(out), "an earlier LUT\n");
}

}  // namespace
