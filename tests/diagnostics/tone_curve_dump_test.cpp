/*
 * Checks the text file that debug_dump_to_file_tone_mapping_curve writes to the working directory:
 * one range line, three grid lines when the grid is enabled and sized, then 1024 curve lines. The
 * fixture moves the process into a scratch directory and fills the inputs; a test adjusts them,
 * calls dump() and reads the file back through dump_lines(). Later tests cover the log line, a
 * link sitting at the dump's name, and the table the curve samples come from. The working
 * directory and umask belong to the whole process, so these tests cannot share it with threads
 * that depend on either.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/pq_eotf_table.h"
#include "platform/logging.h"
#include "support/log_capture.h"
#include "support/log_level.h"
#include "support/scratch_dir.h"
#include "velmora/diagnostics.h"
#include "velmora/tone_curve.h"

namespace {

using velmora_test::LogCapture;
using velmora_test::ScratchDir;

constexpr const char kDumpName[] = "tmp_tonemap_dump_0000.txt";

// Runs each test in a scratch working directory.
class ToneCurveDump : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved_, sizeof saved_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    // The permission check expects 0644, so the mask is fixed here instead of being inherited from
    // whoever runs the tests.
    umask(022);
    params_.max_luminance = 1000.0f;
    params_.min_luminance = 0.05f;
    params_.grid_size = 3;
    curve_.knee_point_x = 0.25f;
    curve_.knee_point_y = 0.5f;
    curve_.num_bezier_curve_anchors = 2;
    curve_.bezier_curve_anchors[0] = 0.75f;
    curve_.bezier_curve_anchors[1] = 0.9f;
    grid_.enable = 1;
    // Each inner list is one line of the dump. The grid stores the point index first, hence the
    // swapped indices below: codes[0][1] = 2048 becomes points[1][0].
    const unsigned codes[3][3] = {{0, 2048, 4095}, {1, 22, 333}, {4444, 55555, 7}};
    for (int j = 0; j < 3; ++j)
      for (int c = 0; c < 3; ++c) grid_.points[j][c] = codes[c][j];
  }
  // Runs before the members are destroyed, so the process has already left the scratch directory
  // when dir_ goes away.
  void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }
  // A dump that was not written gives an empty vector, since the stream fails to open; the size
  // checks in the tests then fail.
  std::vector<std::string> dump_lines() const {
    std::ifstream in(dir_.path() / kDumpName);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void dump(float scale = 1.0f) { debug_dump_to_file_tone_mapping_curve(&params_, &curve_, scale, &grid_); }

  ScratchDir dir_;
  char saved_[4096];
  TMParams_perCase params_{};
  HDR10PlusCurveParams curve_{};
  DynamicGrid grid_{};
};

// Floats passed here widen to double without rounding, so the text shows the single-precision
// value: 0.05f prints as 0.050000001.
std::string format2(double a, double b) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f %.9f", a, b);
  return text;
}

TEST_F(ToneCurveDump, WritesRangeGridAndCurve) {
  dump(1.0f);
  const auto lines = dump_lines();
  ASSERT_EQ(lines.size(), 1u + 3u + 1024u);
  EXPECT_EQ(lines[0], "0.050000001 1000.000000000");
  EXPECT_EQ(lines[1], "0    2048 4095");
  EXPECT_EQ(lines[2], "1    22   333 ");
  EXPECT_EQ(lines[3], "4444 55555 7   ");

  // Every curve line is the sample and the curve's value for it.
  std::vector<float> samples(1024), out(1024);
  // The dump takes every fourth entry of the 4096-entry table. Sample 768 is entry 3072,
  // 0.098503163, which prints as 0.098503165 once narrowed to float.
  for (int i = 0; i < 1024; ++i) samples[i] = static_cast<float>(velmora::pq_eotf_table[4 * i]);
  nth_order_tone_mapping_curve(&params_, 1024, &curve_, samples.data(), out.data());
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(lines[4 + i], format2(samples[i], out[i])) << i;
  EXPECT_EQ(lines[4].substr(0, 12), "0.000000000 ");
  // The black ratio is min over max luminance: 0.05 / 1000 = 0.00005.
  EXPECT_EQ(lines[4], "0.000000000 0.000050000") << "input 0 gives the black ratio";
  EXPECT_EQ(lines[4 + 768].substr(0, 12), "0.098503165 ");
  EXPECT_EQ(lines.back().substr(0, 12), "0.993026018 ");

  struct stat st;
  ASSERT_EQ(stat(kDumpName, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ToneCurveDump, ZeroScaleShowsTheBlackRatioEverywhere) {
  dump(0.0f);
  const auto lines = dump_lines();
  ASSERT_EQ(lines.size(), 1028u);
  // The last 12 characters are the separating space and the 11-character curve value, so the
  // sample in front of it does not matter.
  for (size_t i = 4; i < lines.size(); ++i)
    ASSERT_EQ(lines[i].substr(lines[i].size() - 12), " 0.000050000") << lines[i];
}

TEST_F(ToneCurveDump, GridLinesOnlyWhenEnabledAndSized) {
  grid_.enable = 0;
  dump();
  EXPECT_EQ(dump_lines().size(), 1025u);
  grid_.enable = 1;
  params_.grid_size = 0;
  dump();
  EXPECT_EQ(dump_lines().size(), 1025u);
  // More entries than a grid holds are cut to its 17.
  params_.grid_size = 200;
  dump();
  const auto lines = dump_lines();
  ASSERT_EQ(lines.size(), 1028u);
  std::istringstream row(lines[1]);
  int count = 0;
  for (int v; row >> v;) ++count;
  EXPECT_EQ(count, 17);
}

TEST_F(ToneCurveDump, EachDumpReplacesTheLast) {
  // The two dumps differ in length and in first line. Appending would give 1025 + 1028 = 2053
  // lines, and a stale range line would show 4000.
  params_.grid_size = 0;
  params_.max_luminance = 4000.0f;
  dump();
  params_.max_luminance = 1000.0f;
  params_.grid_size = 3;
  dump();
  const auto lines = dump_lines();
  EXPECT_EQ(lines.size(), 1028u);
  EXPECT_EQ(lines[0], "0.050000001 1000.000000000");
}

TEST_F(ToneCurveDump, LogsTheFileAtLevelTwoOnly) {
  for (int32_t level : {1, 2}) {
    velmora_test::LogLevel set(level);
    LogCapture log;
    dump();
    const auto lines = log.lines_tagged("ZEV");
    if (level < 2) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, 4);
    // regex_match has to cover the whole text, including the final newline. Only the source line
    // number is left open, so edits to the dump function do not break the test.
    EXPECT_TRUE(std::regex_match(lines[0].text,
        std::regex("debug_dump_to_file_tone_mapping_curve\\(\\):[0-9]+ Writing file:  "
                   "tmp_tonemap_dump_0000\\.txt\n")))
        << lines[0].text;
  }
}

// A link planted at the dump's name is not followed: the file it points to
// keeps its content and the dump reports that it cannot open its file.
TEST_F(ToneCurveDump, DoesNotFollowAPlantedLink) {
  {
    // The inner scope closes the stream, so the content is on disk before the dump runs.
    std::ofstream victim(dir_.path() / "victim.txt");
    victim << "precious\n";
  }
  ASSERT_EQ(symlink("victim.txt", kDumpName), 0);
  for (int32_t level : {1, 2}) {
    velmora_test::LogLevel set(level);
    LogCapture log;
    dump();
    const auto lines = log.lines_tagged("ZEV");
    if (level < 2) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(std::regex_match(lines[0].text,
          std::regex("debug_dump_to_file_tone_mapping_curve\\(\\):[0-9]+ cannot open file "
                     "tmp_tonemap_dump_0000\\.txt\n")))
          << lines[0].text;
    }
  }
  EXPECT_EQ(velmora_test::read_file(dir_.path() / "victim.txt"), "precious\n");
}

TEST(PqEotfTable, Figures) {
  const auto& t = velmora::pq_eotf_table;
  EXPECT_EQ(t[0], 0.0);
  EXPECT_EQ(t[1], 0.0);
  EXPECT_EQ(t[2], 0.000000001);
  EXPECT_EQ(t[1024], 0.000515861);
  EXPECT_EQ(t[2048], 0.009235862);
  EXPECT_EQ(t[3072], 0.098503163);
  EXPECT_EQ(t[4092], 0.993026006);
  EXPECT_EQ(t[4095], 1.0);
  // Growth is strict only from entry 2 on, because entries 0 and 1 are both zero.
  for (int k = 3; k < 4096; ++k) ASSERT_GT(t[k], t[k - 1]) << k;
  // Printed from single precision, 369 of the 1024 dumped samples differ
  // from the table in the ninth decimal.
  int differ = 0;
  for (int i = 0; i < 1024; ++i) {
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%.9f", static_cast<double>(static_cast<float>(t[4 * i])));
    std::snprintf(b, sizeof b, "%.9f", t[4 * i]);
    differ += std::string(a) != b;
  }
  EXPECT_EQ(differ, 369);
}

}  // namespace
