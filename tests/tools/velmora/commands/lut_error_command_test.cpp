// lut-error: the LUT's interpolation error against the per-point steps.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/tool_fixtures.h"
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
    // Both names are seven letters long, so one cut serves for either. The name is kept for the
    // rows below it, which leave that column blank.
    if (starts_block) grid = line.substr(0, 7);
    // A row that continues a block has blanks in the first 15 columns. Headings and other lines
    // fail both tests and are skipped.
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
  // Five rows: one for all points and four for the source levels. The levels split the points
  // without overlap, so their counts must add up to 96 x 96 x 96 = 884736.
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
  // --compare-uniform adds a second block of five, so row 5 is the uniform grid's total and must
  // cover as many points as row 0.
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
  // means[0] is for 9 points an axis and means[1] for 17, in loop order; the final comparison
  // relies on it.
  for (const char* grid : {"9", "17"}) {
    const ToolRun run = run_tool({"lut-error", picture_path("ToS-s01.h265"), "--peak", "1000", "--frame", "1",
                                  "--grid", grid, "--map", map});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Row> rows = rows_of(run.out);
    ASSERT_EQ(rows.size(), 5u) << run.out;
    // With a picture, each pixel is one point: 1920 x 800 = 1536000.
    EXPECT_EQ(rows[0].points, 1920ull * 800);
    means[k++] = rows[0].mean;
  }
  EXPECT_LT(means[1], means[0]);
  // Both runs wrote to the same map, so this is the second one's. A PNG has 8 signature bytes and
  // a 25-byte header chunk, 33 in all; bit depth and colour type stand at bytes 24 and 25.
  const std::string png = read_file(map);
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 0);  // grey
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
  // The command name goes first and the case's own arguments after it, so the table holds just
  // what differs.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"lut-error"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, c.status) << c.message;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
}

}  // namespace
