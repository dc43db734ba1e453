// plot: charts of a real stream's metadata and of a frame's tone curves, and
// what the subcommands refuse.
#include <gtest/gtest.h>


#include <filesystem>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/plot/chart_image.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;

// 259 frames, 3 scenes; frame 100's scene peak is about 1181 cd/m2.
const std::string kStream = "regular.hevc";

TEST(PlotCommand, MetadataChartAsPngAndSvg) {
  ScratchDir dir;
  const std::string png = (dir.path() / "m.png").string(), svg = (dir.path() / "m.svg").string();
  ToolRun run = run_tool({"plot", "metadata", stream_path(kStream), "-o", png});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "metadata plot (259 frames, 3 scenes): " + png + "\n");
  const Picture p = decode_png(read_file(png));
  EXPECT_EQ(p.width, 1200);
  EXPECT_EQ(p.height, 640);
  run = run_tool({"plot", "metadata", stream_path(kStream), "-o", svg});
  ASSERT_EQ(run.status, 0) << run.err;
  const SvgSummary s = read_svg(read_file(svg));
  EXPECT_TRUE(s.well_formed);
  EXPECT_EQ(s.root, "svg");
}

// cairo draws nothing after text that is not UTF-8: an input whose name is
// not (any bytes may name a file) still gets its whole chart.
TEST(PlotCommand, AnInputNameThatIsNotUtf8StillGetsItsChart) {
  ScratchDir dir;
  const fs::path plain = dir.path() / "plain.hevc", odd = dir.path() / "grade\xE9\xFF.hevc";
  fs::copy_file(stream_path(kStream), plain);
  fs::copy_file(stream_path(kStream), odd);
  SvgSummary charts[2];
  for (int i = 0; i < 2; ++i) {
    const std::string svg = (dir.path() / (std::to_string(i) + ".svg")).string();
    const ToolRun run = run_tool({"plot", "metadata", (i == 0 ? plain : odd).string(), "-o", svg});
    ASSERT_EQ(run.status, 0) << run.err;
    charts[i] = read_svg(read_file(svg));
    EXPECT_TRUE(charts[i].well_formed);
  }
  EXPECT_GT(charts[0].paths, 10u);
  EXPECT_GE(charts[1].paths, charts[0].paths);
}

// Above the scene peak every curve gives its display's peak: the chart shows
// it there, and not at a quarter of the peak's PQ height below.
TEST(PlotCommand, CurveReachesTheDisplayPeakAboveTheScenePeak) {
  ScratchDir dir;
  const std::string png = (dir.path() / "c.png").string();
  const ToolRun run = run_tool({"plot", "curve", stream_path(kStream), "--frame", "100", "--peak", "400", "-o", png});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "tone curves (1 display, frame 100): " + png + "\n");
  const Picture p = decode_png(read_file(png));
  ASSERT_EQ(p.width, 900);
  // The chart's frame: x from 84 to 870 px over PQ(0..4000 cd/m2), y from 698
  // to 64 px over PQ(0..400 cd/m2); 3000 cd/m2 lies at PQ 0.8587 of 0.9026.
  const int x = 84 + static_cast<int>((870 - 84) * 0.8587 / 0.9026);
  EXPECT_TRUE(near(p.at(x, 64), 0x1f78b5)) << std::hex << p.at(x, 64);
  EXPECT_EQ(p.at(x, 64 + (698 - 64) / 4), 0xffffffu);
}

struct Refusal {
  const char* name;
  std::vector<std::string> args;  // after "plot"; OUT stands for the output path
  const char* message;
  int status = 1;  // 2 for a bad option value
};

TEST(PlotCommand, RefusalsLeaveTheOutputAlone) {
  // A payload cut short: the library's entry refuses it, as lut says.
  const std::string cut = read_file(stream_path("single-frame.t35.hex")).substr(0, 40);
  const std::vector<Refusal> cases = {
      {"payload cut short", {"curve", "--hex", cut, "--peak", "100", "-o", "OUT"},
       "frame 0: the library refused the frame (status -22): the payload ends before the metadata does"},
      {"zero peak", {"curve", "IN", "--peak", "400,0", "-o", "OUT"}, "--peak 0: the display's peak luminance must be from 1", 2},
      {"peak below what lut takes", {"curve", "IN", "--peak", "0.5", "-o", "OUT"}, "must be from 1 to 10000 cd/m2", 2},
      {"empty peak", {"curve", "IN", "--peak", "100,,400", "-o", "OUT"}, "(one is empty)", 2},
      {"trailing comma", {"curve", "IN", "--peak", "100,", "-o", "OUT"}, "(one is empty)", 2},
      {"peak too high", {"curve", "IN", "--peak", "20000", "-o", "OUT"}, "must be from 1 to 10000 cd/m2", 2},
      {"peak not a number", {"curve", "IN", "--peak", "4OO", "-o", "OUT"}, "(not 4OO)", 2},
      {"no pictures in the input", {"curve", "NOMETA", "--peak", "100", "-o", "OUT"}, "no frame 0 (0 frames)"},
      {"no pictures to plot", {"metadata", "NOMETA", "-o", "OUT"}, "empty.hevc: no frames"},
      {"black above a peak", {"curve", "IN", "--peak", "100", "--black", "200", "-o", "OUT"}, "below its peak", 2},
      {"no such frame", {"curve", "IN", "--frame", "259", "--peak", "100", "-o", "OUT"}, "no frame 259"},
      {"no such input", {"metadata", "missing.hevc", "-o", "OUT"}, "missing.hevc"},
  };
  for (const Refusal& c : cases) {
    ScratchDir dir;
    const std::string out = (dir.path() / "old.png").string();
    write_bytes(out, {1, 2, 3});
    const std::string empty_input = (dir.path() / "empty.hevc").string();
    write_bytes(empty_input, {0, 0, 0, 1, 0x40, 0x01, 0x0c});
    std::vector<std::string> args = {"plot"};
    for (const std::string& a : c.args) args.push_back(a == "IN" ? stream_path(kStream) : a == "OUT" ? out : a == "NOMETA" ? empty_input : a);
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_TRUE(contains(run.err, c.message)) << c.name << ": " << run.err;
    EXPECT_EQ(file_bytes(out), (std::vector<uint8_t>{1, 2, 3})) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << c.name;
  }
}

TEST(PlotCommand, RefusesOutputsItMustNotReplace) {
  ScratchDir dir;
  const std::string in = stream_path(kStream);
  for (const std::string& out : {std::string("/dev/full"), (dir.path() / "no/such/dir.png").string(),
                                 (dir.path() / "plot.jpg").string()}) {
    const ToolRun run = run_tool({"plot", "metadata", in, "-o", out});
    EXPECT_EQ(run.status, 1) << out;
    EXPECT_TRUE(contains(run.err, out)) << run.err;
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

}  // namespace
