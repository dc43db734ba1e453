// lut-error: the LUT's interpolation error against the per-point steps.
#include <gtest/gtest.h>

#include <sstream>

#include "plot/error_map.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/render/png_reader.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;

const char kPayload[] = "b5003c0001040140001f430d40c35030d409c4000000";

struct Row {
  std::string grid, level;
  unsigned long long points = 0;
  double mean = 0, p99 = 0, max = 0;
};

// The table's rows: the grid's name on the first row of each block.
std::vector<Row> rows_of(const std::string& out) {
  std::vector<Row> rows;
  std::istringstream in(out);
  std::string line, grid;
  while (std::getline(in, line)) {
    const bool starts_block = line.rfind("library", 0) == 0 || line.rfind("uniform", 0) == 0;
    if (starts_block) grid = line.substr(0, 7);
    if (!starts_block && line.rfind("               ", 0) != 0) continue;
    Row r;
    r.grid = grid;
    r.level = line.substr(15, 16);
    std::istringstream figures(line.substr(31));
    figures >> r.points >> r.mean >> r.p99 >> r.max;
    rows.push_back(r);
  }
  return rows;
}

TEST(LutErrorCommand, SamplesTheCodeCubeForAPayloadAlone) {
  ToolRun run = run_tool({"lut-error", "--hex", kPayload, "--peak", "400", "--grid", "9"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "96^3 points of the code cube")) << run.out;
  std::vector<Row> rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 5u) << run.out;
  EXPECT_EQ(rows[0].points, 96ull * 96 * 96);
  unsigned long long by_level = 0;
  for (size_t i = 1; i < 5; ++i) by_level += rows[i].points;
  EXPECT_EQ(by_level, rows[0].points);
  for (const Row& r : rows) {
    EXPECT_LE(r.mean, r.max) << r.level;
    EXPECT_LE(r.p99, r.max) << r.level;
  }

  run = run_tool({"lut-error", "--hex", kPayload, "--peak", "400", "--compare-uniform"});
  ASSERT_EQ(run.status, 0) << run.err;
  rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 10u) << run.out;
  EXPECT_EQ(rows[5].grid, "uniform");
  EXPECT_EQ(rows[5].points, rows[0].points);
}

// More points, less interpolation error: what a user tunes the size by.
TEST(LutErrorCommand, AFinerGridErrsLessOnARealFrame) {
  ScratchDir dir;
  const std::string map = (dir.path() / "map.png").string();
  double means[2] = {};
  int k = 0;
  for (const char* grid : {"9", "17"}) {
    const ToolRun run = run_tool({"lut-error", picture_path("ToS-s01.h265"), "--peak", "1000", "--frame", "1",
                                  "--grid", grid, "--map", map});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Row> rows = rows_of(run.out);
    ASSERT_EQ(rows.size(), 5u) << run.out;
    EXPECT_EQ(rows[0].points, 1920ull * 800);
    means[k++] = rows[0].mean;
  }
  EXPECT_LT(means[1], means[0]);
  const std::string png = read_file(map);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 2);  // RGB
}

// The map shows each pixel's difference on a colour scale whose legend
// lies below the picture: the bar runs from the scale's bottom colour to
// its top one, and a higher --map-scale puts the same differences lower on
// the scale (darker). The scale's lightness rises with the difference.
TEST(LutErrorCommand, TheMapIsAColourScaleWithItsLegend) {
  ScratchDir dir;
  auto map_of = [&dir](const std::vector<std::string>& scale) {
    const std::string map = (dir.path() / "map.png").string();
    std::vector<std::string> args = {"lut-error", picture_path("ToS-s01.h265"), "--peak", "1000", "--frame", "1",
                                     "--grid", "9", "--map", map};
    args.insert(args.end(), scale.begin(), scale.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "colour scale from ΔE_ITP 0 to " + (scale.empty() ? "5" : scale[1]))) << run.out;
    return read_png(read_file(map));
  };
  auto lightness = [](const DecodedPng& png, size_t pixel) {
    return 0.2126 * png.samples[3 * pixel] + 0.7152 * png.samples[3 * pixel + 1] + 0.0722 * png.samples[3 * pixel + 2];
  };
  const DecodedPng standard = map_of({}), wide = map_of({"--map-scale", "20"});
  ASSERT_EQ(standard.width, 1920u);
  ASSERT_EQ(standard.height, 800u + 80u) << "the picture, then a legend a tenth of its height";
  ASSERT_EQ(wide.height, standard.height);
  double sum_standard = 0, sum_wide = 0;
  for (size_t i = 0; i < size_t{1920} * 800; ++i) {
    sum_standard += lightness(standard, i);
    sum_wide += lightness(wide, i);
  }
  EXPECT_LT(sum_wide, sum_standard * 0.7);
  // The legend's bar, along its middle row: from the bottom colour at its
  // left to the top one at its right, brighter all the way.
  const size_t row = 800 + 18;
  size_t left = 0, right = 1919;
  while (left < 1920 && standard.samples[3 * (row * 1920 + left)] > 60000) ++left;  // the white margin
  while (right > 0 && standard.samples[3 * (row * 1920 + right)] > 60000 && standard.samples[3 * (row * 1920 + right) + 2] > 60000) --right;
  ASSERT_LT(left + 100, right);
  const velmora_cli::MapColour bottom = velmora_cli::map_colour(0.0), top = velmora_cli::map_colour(1.0);
  EXPECT_NEAR(standard.samples[3 * (row * 1920 + left + 4)] / 65535.0, bottom.r, 0.02);
  EXPECT_NEAR(standard.samples[3 * (row * 1920 + right - 4) + 1] / 65535.0, top.g, 0.02);
  double previous = -1;
  for (size_t x = left + 4; x + 4 < right; x += 16) {
    const double l = lightness(standard, row * 1920 + x);
    EXPECT_GE(l, previous - 1) << x;
    previous = l;
  }
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--map", "m.png", "--map-scale", "0"}, {"--map-scale", "5"}}) {
    std::vector<std::string> args = {"lut-error", picture_path("ToS-s01.h265"), "--peak", "1000"};
    args.insert(args.end(), bad.begin(), bad.end());
    EXPECT_EQ(run_tool(args).status, 2) << bad.back();
  }
}

TEST(LutErrorCommand, RefusesWhatItCannotMeasure) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
    int status;  // 2 for a bad option value, as every command gives it
  } const cases[] = {
      {{"--hex", kPayload, "--peak", "400", "--map", "x.png"}, "--map needs an input with pictures", 1},
      {{"--hex", kPayload, "--peak", "0"}, "--peak 0", 2},
      {{picture_path("ToS-s01.h265"), "--peak", "400", "--frame", "9"}, "no frame 9", 1},
      {{tool_fixture_path("eight_bit.h265"), "--peak", "400"}, "", 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"lut-error"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
}

}  // namespace
