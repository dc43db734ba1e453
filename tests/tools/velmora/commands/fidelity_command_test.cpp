// fidelity: one synthetic frame whose figures are worked out by hand from
// its codes: a grey ramp, and one saturated red far above a 100 cd/m2
// display's peak and outside Display P3, under metadata whose scene peak
// (50 cd/m2) lies below the display's, so that the standard picture is the
// source clipped component by component and the enhanced one rolls the
// light above the peak off toward maxSCL (4000 cd/m2).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/commands/synthetic_video.h"

namespace {

using namespace velmora_test;
using nlohmann::json;

constexpr int kWidth = 64, kHeight = 32;
// The red's Y'CbCr codes: R' 0.877, G' 0.508, B' 0.348 before rounding,
// about (3169, 100, 18) cd/m2.
constexpr uint16_t kRedY = 586, kRedCb = 394, kRedCr = 683;
constexpr int kRampSteps = 16, kRampStart = 64, kRampStep = 55;
// A neutral 8 cd/m2 between the ramp and the red. The decoder's chroma
// upsampling blends its last column with the red's chroma; at this level
// those pixels (a pale red of some 40 cd/m2) stay out of every figure.
constexpr uint16_t kGapLuma = 330;
constexpr int kRedFrom = 36;
constexpr long kRedPixels = (kWidth - kRedFrom) * kHeight;

// Frame 0: 16 greys two columns wide, luma 64, 119, ... 889; the gap; the
// red. Frame 1: the same without the red.
CodePicture frame(bool with_red) {
  CodePicture p(kWidth, kHeight);
  for (int k = 0; k < kRampSteps; ++k)
    p.fill(2 * k, 0, 2 * k + 2, kHeight, static_cast<uint16_t>(kRampStart + kRampStep * k));
  p.fill(32, 0, 64, kHeight, kGapLuma);
  if (with_red) p.fill(kRedFrom, 0, 64, kHeight, kRedY, kRedCb, kRedCr);
  return p;
}

// --- The arithmetic, from first principles, in double precision. ---
double pq_light(double signal) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
               c3 = 2392.0 / 4096 * 32;
  const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1 / m2);
  return 10000.0 * std::pow(std::fmax(e - c1, 0.0) / (c2 - c3 * e), 1 / m1);
}
double pq_signal(double cd_m2) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
               c3 = 2392.0 / 4096 * 32;
  const double y = std::pow(std::clamp(cd_m2 / 10000.0, 0.0, 1.0), m1);
  return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}
// Limited-range 10-bit Y'CbCr, BT.2020 non-constant luminance, to linear
// BT.2020 light.
void source_light(uint16_t y, uint16_t cb, uint16_t cr, double rgb[3]) {
  const double luma = (y - 64) / 876.0, blue = (cb - 512) / 896.0, red = (cr - 512) / 896.0;
  const double r = luma + 1.4746 * red, b = luma + 1.8814 * blue;
  const double g = (luma - 0.2627 * r - 0.0593 * b) / 0.6780;
  rgb[0] = pq_light(r);
  rgb[1] = pq_light(g);
  rgb[2] = pq_light(b);
}
double luminance(const double rgb[3]) { return 0.2627 * rgb[0] + 0.6780 * rgb[1] + 0.0593 * rgb[2]; }

// CIELAB C*ab / L* of linear BT.2020 light at its own luminance (D65).
double saturation(const double rgb[3]) {
  const double x = 0.636958 * rgb[0] + 0.144617 * rgb[1] + 0.168881 * rgb[2];
  const double y = luminance(rgb);
  const double z = 0.028073 * rgb[1] + 1.060985 * rgb[2];
  const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : t * 841.0 / 108 + 4.0 / 29; };
  const double a = 500 * (f(x / y / 0.95047) - 1), b = 200 * (1 - f(z / y / 1.08883));
  return std::hypot(a, b) / 100;
}

// RGB to XYZ of primaries and D65 white.
void rgb_to_xyz(const double xy[6], double m[3][3]) {
  double p[3][3];
  for (int c = 0; c < 3; ++c) {
    const double x = xy[2 * c], y = xy[2 * c + 1];
    p[0][c] = x / y;
    p[1][c] = 1.0;
    p[2][c] = (1 - x - y) / y;
  }
  const double w[3] = {0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290};
  // Solve p * s = w by Cramer's rule.
  const auto det = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double d = det(p);
  for (int c = 0; c < 3; ++c) {
    double q[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) q[r][k] = k == c ? w[r] : p[r][k];
    const double s = det(q) / d;
    for (int r = 0; r < 3; ++r) m[r][c] = p[r][c] * s;
  }
}
void invert(const double a[3][3], double out[3][3]) {
  const double d = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / d;
    }
}
// Linear BT.2020 to linear Display P3.
void bt2020_to_p3(const double in[3], double out[3]) {
  const double bt2020[6] = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
  const double p3[6] = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
  double a[3][3], b[3][3], b_inverse[3][3];
  rgb_to_xyz(bt2020, a);
  rgb_to_xyz(p3, b);
  invert(b, b_inverse);
  double xyz[3];
  for (int r = 0; r < 3; ++r) xyz[r] = a[r][0] * in[0] + a[r][1] * in[1] + a[r][2] * in[2];
  for (int r = 0; r < 3; ++r) out[r] = b_inverse[r][0] * xyz[0] + b_inverse[r][1] * xyz[1] + b_inverse[r][2] * xyz[2];
}
// ICtCp hue (BT.2100) of linear BT.2020 light in cd/m2, degrees.
double hue(const double rgb[3]) {
  const double l = pq_signal((1688 * rgb[0] + 2146 * rgb[1] + 262 * rgb[2]) / 4096);
  const double m = pq_signal((683 * rgb[0] + 2951 * rgb[1] + 462 * rgb[2]) / 4096);
  const double s = pq_signal((99 * rgb[0] + 309 * rgb[1] + 3688 * rgb[2]) / 4096);
  return std::atan2((17933 * l - 17390 * m - 543 * s) / 4096, (6610 * l - 13613 * m + 7003 * s) / 4096) * 180 /
         3.14159265358979;
}

// The figures the command prints for one mode, read from its table.
struct Printed {
  long above_peak = 0, outside_p3 = 0, highlights = 0, shadows = 0;
  double hue_median = 0, hue_p95 = 0, outside_median = 0, at_peak = 0, source_spread = 0, picture_spread = 0,
         shadow_ratio = 0;
};

std::vector<std::string> cells(const std::string& out, const std::string& row) {
  const size_t at = out.find(row);
  EXPECT_NE(at, std::string::npos) << row << "\n" << out;
  if (at == std::string::npos) return {};
  const std::string line = out.substr(at + row.size(), out.find('\n', at) - at - row.size());
  std::vector<std::string> found;
  static const std::regex number("-?[0-9]+(\\.[0-9]+)?");
  for (std::sregex_iterator i(line.begin(), line.end(), number), end; i != end; ++i) found.push_back(i->str());
  return found;
}

std::vector<Printed> read_table(const std::string& out) {
  const auto counts_above = cells(out, "hue shift above the peak: pixels");
  std::vector<Printed> modes(counts_above.size());
  const auto hue_rows = [&](const std::string& after) {
    const size_t at = out.find(after);
    return cells(out.substr(at), "  median / p95 (degrees)");
  };
  const auto above = hue_rows("hue shift above"), outside = hue_rows("hue shift outside");
  const auto outside_counts = cells(out, "hue shift outside Display P3: pixels");
  const auto peak = cells(out, "at the display's peak (%)");
  const auto highlight_counts = cells(out.substr(out.find("highlights above")), ": pixels");
  const auto source = cells(out, "  source spread, p5 to p95 (PQ codes)");
  const auto picture = cells(out, "  picture spread, p5 to p95 (PQ codes)");
  const auto shadow_counts = cells(out.substr(out.find("shadows below")), ": pixels");
  const auto ratio = cells(out, "  median picture / source luminance");
  // A figure of no pixels prints "-": NaN here.
  const auto at = [](const std::vector<std::string>& v, size_t i) {
    return i < v.size() ? std::stod(v[i]) : std::nan("");
  };
  for (size_t m = 0; m < modes.size(); ++m) {
    Printed& p = modes[m];
    p.above_peak = std::stol(counts_above[m]);
    p.hue_median = at(above, 2 * m);
    p.hue_p95 = at(above, 2 * m + 1);
    p.outside_p3 = std::stol(outside_counts[m]);
    p.outside_median = at(outside, 2 * m);
    p.at_peak = at(peak, m);
    p.highlights = std::stol(highlight_counts[m]);
    p.source_spread = at(source, m);
    p.picture_spread = at(picture, m);
    p.shadows = std::stol(shadow_counts[m]);
    p.shadow_ratio = at(ratio, m);
  }
  return modes;
}

// The nearest-rank percentile of `values`.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  return values[std::max<size_t>(rank, 1) - 1];
}

class FidelityCommand : public testing::Test {
 protected:
  void SetUp() override {
    video_ = (dir_.path() / "frame.mkv").string();
    write_synthetic_video(video_, SyntheticCodec::hevc, {frame(true), frame(false)});
    // The frame's metadata, measured, then given the statistics wanted:
    // maxSCL 4000 cd/m2, a 99th percentile of 50.
    const std::string measured = (dir_.path() / "measured.json").string();
    const ToolRun generate = run_tool({"generate", video_, "-o", measured});
    ASSERT_EQ(generate.status, 0) << generate.err;
    json j = json::parse(read_file(measured));
    for (json& scene : j["SceneInfo"]) {
      json& l = scene["LuminanceParameters"];
      l["MaxScl"] = {40000, 40000, 40000};
      l["AverageRGB"] = 300;
      l["LuminanceDistributions"]["DistributionValues"] = {0, 40000, 100, 10, 50, 100, 200, 400, 500};
    }
    metadata_ = (dir_.path() / "metadata.json").string();
    const std::string text = j.dump();
    write_bytes(metadata_, std::vector<uint8_t>(text.begin(), text.end()));
  }
  ScratchDir dir_;
  std::string video_, metadata_;
};

TEST_F(FidelityCommand, FiguresOfAGreyRampAndARedAboveThePeak) {
  const ToolRun run = run_tool({"fidelity", video_, "--metadata", metadata_, "--peak", "100", "--exact",
                                "--compare-modes", "--frame", "0", "--threads", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Printed> modes = read_table(run.out);
  ASSERT_EQ(modes.size(), 2u) << run.out;
  const Printed& standard = modes[0];
  const Printed& enhanced = modes[1];

  // Worked out: the red (983, 10, 5 cd/m2) is above the peak and outside
  // Display P3 (its green is negative there); greys have no chroma. Greys
  // of luma 559 and up (k = 9 .. 15) are above 100 cd/m2: 448 pixels; of
  // them, luma 889 (6160 cd/m2) is above maxSCL.
  double red[3];
  source_light(kRedY, kRedCb, kRedCr, red);
  double red_p3[3];
  bt2020_to_p3(red, red_p3);
  ASSERT_GT(red[0], 100.0);
  ASSERT_LT(red_p3[1], 0.0);
  const long red_pixels = kRedPixels;
  for (const Printed& p : modes) {
    EXPECT_EQ(p.above_peak, red_pixels);
    EXPECT_EQ(p.outside_p3, red_pixels);
  }
  // Standard: the red clipped at 100 cd/m2 component by component, then to
  // Display P3 and clipped there; the identity curve keeps it.
  double clipped[3] = {std::fmin(red[0], 100.0), std::fmin(red[1], 100.0), std::fmin(red[2], 100.0)}, shown[3];
  bt2020_to_p3(clipped, shown);
  for (double& v : shown) v = std::clamp(v, 0.0, 100.0);
  // Back to BT.2020 for its hue.
  double to_p3[3][3], to_bt2020[3][3];
  for (int c = 0; c < 3; ++c) {
    double unit[3] = {0, 0, 0}, column[3];
    unit[c] = 1;
    bt2020_to_p3(unit, column);
    for (int r = 0; r < 3; ++r) to_p3[r][c] = column[r];
  }
  invert(to_p3, to_bt2020);
  double shown_bt2020[3];
  for (int r = 0; r < 3; ++r)
    shown_bt2020[r] = to_bt2020[r][0] * shown[0] + to_bt2020[r][1] * shown[1] + to_bt2020[r][2] * shown[2];
  const double standard_shift = std::fabs(hue(shown_bt2020) - hue(red));
  // Its saturation, bright and saturated: clipping kept this share.
  const json figures = json::parse(run_tool({"fidelity", video_, "--metadata", metadata_, "--peak", "100", "--exact",
                                             "--mode", "standard", "--frame", "0", "--format", "json"})
                                       .out);
  EXPECT_NEAR(figures["columns"][0]["figures"]["saturation_bright"].get<double>(),
              saturation(shown_bt2020) / saturation(red), 0.002);
  EXPECT_EQ(figures["columns"][0]["figures"]["saturation_bright_pixels"].get<long>(), red_pixels);
  // Two thirds of the source above the peak, and the clipped picture at it.
  EXPECT_NEAR(figures["columns"][0]["figures"]["source_above_peak_percent"].get<double>(),
              100.0 * (448 + red_pixels) / 2048.0, 0.01);
  EXPECT_NEAR(figures["columns"][0]["figures"]["peak_used"].get<double>(), 1.0, 0.001);
  EXPECT_GT(standard_shift, 10.0);
  EXPECT_NEAR(standard.hue_median, standard_shift, 0.1);
  EXPECT_NEAR(standard.hue_p95, standard_shift, 0.1);
  // Enhanced: only what scaling the triple from 3169 to 100 cd/m2 turns
  // through PQ's curvature (about 4 degrees for this red), no clamp's.
  EXPECT_LT(enhanced.hue_median, 6.0);
  EXPECT_LT(enhanced.outside_median, 6.0);

  // At the peak: standard, the clipped greys and the red (its red at 100);
  // enhanced, only the brightest grey (6160 cd/m2, where the shoulder has
  // reached the last half code; 64 pixels of 2048), not the red, whose
  // largest component (983 cd/m2) lies far below it.
  EXPECT_NEAR(standard.at_peak, 100.0 * (448 + red_pixels) / 2048.0, 0.01);
  EXPECT_NEAR(enhanced.at_peak, 100.0 * 64 / 2048.0, 0.01);

  // Highlights: source luminance above 100 cd/m2, the greys k = 9 .. 15
  // and the red (265 cd/m2). Their source spread from the codes; the standard
  // picture shows the greys at 100 and the red at its clipped luminance.
  std::vector<double> source_codes, standard_codes;
  for (int k = 9; k < kRampSteps; ++k)
    for (int i = 0; i < 2 * kHeight; ++i) {
      const double grey = pq_light((kRampStep * k) / 876.0);
      source_codes.push_back(1023 * pq_signal(grey));
      standard_codes.push_back(1023 * pq_signal(100.0));
    }
  for (long i = 0; i < red_pixels; ++i) {
    source_codes.push_back(1023 * pq_signal(luminance(red)));
    standard_codes.push_back(1023 * pq_signal(luminance(shown_bt2020)));
  }
  EXPECT_EQ(standard.highlights, static_cast<long>(source_codes.size()));
  EXPECT_NEAR(standard.source_spread, percentile(source_codes, 95) - percentile(source_codes, 5), 0.15);
  EXPECT_NEAR(standard.picture_spread, percentile(standard_codes, 95) - percentile(standard_codes, 5), 0.15);

  // Shadows below 5 cd/m2: greys k = 1 .. 3 (k = 0 is black); both show
  // them as they are.
  for (const Printed& p : modes) {
    EXPECT_EQ(p.shadows, 3 * 2 * kHeight);
    EXPECT_NEAR(p.shadow_ratio, 1.0, 0.002);
  }
}

// The ramp alone: the standard picture shows every grey above the peak at the
// peak; the enhanced one keeps them apart.
TEST_F(FidelityCommand, GreysAboveThePeakKeepTheirGradation) {
  const ToolRun run = run_tool({"fidelity", video_, "--metadata", metadata_, "--peak", "100", "--exact",
                                "--compare-modes", "--frame", "1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Printed> modes = read_table(run.out);
  ASSERT_EQ(modes.size(), 2u) << run.out;
  std::vector<double> source_codes;
  for (int k = 9; k < kRampSteps; ++k)
    for (int i = 0; i < 2 * kHeight; ++i) source_codes.push_back(1023 * pq_signal(pq_light((kRampStep * k) / 876.0)));
  for (const Printed& p : modes) {
    EXPECT_EQ(p.highlights, static_cast<long>(source_codes.size()));
    EXPECT_NEAR(p.source_spread, percentile(source_codes, 95) - percentile(source_codes, 5), 0.15);
  }
  EXPECT_LT(modes[0].picture_spread, 0.2);
  EXPECT_GT(modes[1].picture_spread, 4.0);
}

// Another renderer's picture beside ours: the library's own enhanced
// picture, rendered to a PQ-coded PNG, measures as the enhanced column
// does (up to the 16-bit coding), in the JSON as in the table.
TEST_F(FidelityCommand, AReferencePictureMeasuresAsTheSamePictureMapped) {
  const std::string png = (dir_.path() / "reference.png").string();
  const ToolRun render = run_tool({"render", video_, "--metadata", metadata_, "--peak", "100", "--exact", "--mode",
                                   "enhanced", "--frame", "0", "--encode", "pq", "-o", png});
  ASSERT_EQ(render.status, 0) << render.err;
  const std::vector<std::string> args = {"fidelity", video_,   "--metadata", metadata_, "--peak", "100",     "--exact",
                                         "--mode",   "enhanced", "--frame",  "0",       "--reference", png};
  std::vector<std::string> as_json = args;
  as_json.insert(as_json.end(), {"--format", "json"});
  const ToolRun text = run_tool(args), listed = run_tool(as_json);
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(listed.status, 0) << listed.err;
  const json j = json::parse(listed.out);
  ASSERT_EQ(j["columns"].size(), 2u);
  EXPECT_EQ(j["columns"][1]["name"], "reference");
  const json& ours = j["columns"][0]["figures"];
  const json& theirs = j["columns"][1]["figures"];
  for (const char* key : {"hue_above_peak_pixels", "saturation_bright_pixels", "highlight_pixels", "shadow_pixels"})
    EXPECT_EQ(ours[key], theirs[key]) << key;
  EXPECT_NEAR(ours["hue_above_peak"]["median"].get<double>(), theirs["hue_above_peak"]["median"].get<double>(), 0.2);
  EXPECT_NEAR(ours["saturation_bright"].get<double>(), theirs["saturation_bright"].get<double>(), 0.005);
  EXPECT_NEAR(ours["shadow_ratio"].get<double>(), theirs["shadow_ratio"].get<double>(), 0.005);
  EXPECT_NEAR(ours["local_contrast"].get<double>(), theirs["local_contrast"].get<double>(), 0.005);
  EXPECT_NEAR(ours["tmqi"].get<double>(), theirs["tmqi"].get<double>(), 0.002);
  EXPECT_NEAR(ours["peak_used"].get<double>(), theirs["peak_used"].get<double>(), 0.001);
  // The table prints the JSON's figures.
  const std::vector<Printed> table = read_table(text.out);
  ASSERT_EQ(table.size(), 2u) << text.out;
  EXPECT_NEAR(table[0].hue_median, ours["hue_above_peak"]["median"].get<double>(), 0.051);
  EXPECT_NEAR(table[1].shadow_ratio, theirs["shadow_ratio"].get<double>(), 0.0006);
}

// A reference that is no picture of the frame is refused by name, before
// anything is measured: damaged, truncated, of another size, a device, a
// directory, or without the one frame it shows.
TEST_F(FidelityCommand, RefusesAReferenceThatIsNoPictureOfTheFrame) {
  const std::string png = (dir_.path() / "reference.png").string();
  ASSERT_EQ(run_tool({"render", video_, "--metadata", metadata_, "--peak", "100", "--frame", "0", "--encode", "pq",
                      "-o", png})
                .status,
            0);
  const std::string bytes = read_file(png);
  const std::string truncated = (dir_.path() / "truncated.png").string(), text = (dir_.path() / "text.png").string();
  write_bytes(truncated, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
  write_bytes(text, std::vector<uint8_t>(64, 'x'));
  // A picture of another size: a smaller video's frame.
  const std::string small = (dir_.path() / "small.mkv").string(), other = (dir_.path() / "other.png").string();
  write_synthetic_video(small, SyntheticCodec::hevc, {CodePicture(32, 16), CodePicture(32, 16)});
  const ToolRun rendered = run_tool({"render", small, "--metadata", metadata_, "--peak", "100", "--frame", "0",
                                     "--encode", "pq", "-o", other});
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const struct {
    std::vector<std::string> extra;
    const char* says;
  } cases[] = {
      {{"--frame", "0", "--reference", truncated}, "truncated.png"},
      {{"--frame", "0", "--reference", text}, "not a PNG"},
      {{"--frame", "0", "--reference", other}, "32x16, the frame is 64x32"},
      {{"--frame", "0", "--reference", "/dev/zero"}, "not a PNG"},
      {{"--frame", "0", "--reference", dir_.path().string()}, "not a PNG"},
      {{"--reference", png}, "--frame"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"fidelity", video_, "--metadata", metadata_, "--peak", "100"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = run_tool(args);
    EXPECT_NE(run.status, 0) << c.says;
    EXPECT_TRUE(contains(run.err, c.says)) << c.says << ": " << run.err;
  }
}

TEST_F(FidelityCommand, RefusesWhatItCannotMeasure) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"fidelity", video_, "--metadata", metadata_, "--peak", "0.5"}, "--peak"},
      {{"fidelity", video_, "--metadata", metadata_, "--peak", "100", "--frame", "3"}, "no frame 3"},
      {{"fidelity", video_, "--metadata", metadata_, "--peak", "100", "--compare-modes", "--mode", "standard"},
       "--mode"},
      {{"fidelity", video_, "--metadata", metadata_, "--peak", "100", "--mode", "vivid"}, "--mode"},
      {{"fidelity", metadata_, "--peak", "100"}, "pictures"},
  };
  for (const auto& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_NE(run.status, 0) << c.says;
    EXPECT_TRUE(contains(run.err, c.says)) << run.err;
  }
}

}  // namespace
