// Records that HDR10+ tools and devices take: what generate writes for a
// target display over the picture fixtures, from displays far dimmer than
// their scenes to ones brighter, and what validate says of records that
// break the profiles' rules.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "host/decoded_frames.h"
#include "host/target_display_curve.h"
#include "media/hdr10plus_checks.h"
#include "media/hdr10plus_t35.h"
#include "media/metadata_input.h"
#include "media/t35_encoder.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;
using velmora_media::Hdr10PlusProfile;

std::vector<HDR10PlusParsedMetaData> records_of(const std::string& path) {
  const auto in = velmora_media::read_metadata_input(path, velmora_media::InputKind::automatic, true);
  std::vector<HDR10PlusParsedMetaData> out;
  for (const auto& f : in.timeline.frames) {
    const velmora_cli::DecodedPayload p = velmora_cli::decode_payload(in.timeline.payloads[f.payload]);
    EXPECT_EQ(p.status, 0);
    out.push_back(p.record);
  }
  return out;
}

// The largest difference generate reports over the file's scenes; 0 for
// scenes that fit the target.
double largest_reported_difference(const std::string& report) {
  static const std::regex within("within ([0-9.]+) ten-bit PQ codes");
  double worst = 0;
  for (auto m = std::sregex_iterator(report.begin(), report.end(), within); m != std::sregex_iterator(); ++m)
    worst = std::max(worst, std::stod((*m)[1]));
  return worst;
}

TEST(Hdr10PlusProfile, GeneratedRecordsAreProfileBWithAtMostNineAnchorsAtEveryTarget) {
  ScratchDir dir;
  const std::string out = (dir.path() / "generated.json").string();
  // The scenes' peaks are 5758 (ToS-s01) and 4546 cd/m2 (ToS-s07): the
  // targets run from a display a hundred times dimmer (a brighter target's
  // curve written) through ones the module's curve fits directly to ones
  // above them (the straight line). From 450 to 700 cd/m2 both meet: the
  // brighter target there must go through the library's shoulder closely,
  // and the record for the target itself comes within 2 codes only from
  // about 600 (ToS-s07) and 750 cd/m2 (ToS-s01).
  const char* const targets[] = {"50", "400", "450", "500", "550", "600", "650", "700", "1000", "5000", "10000"};
  for (const char* name : {"ToS-s01.h265", "ToS-s07.h265"}) {
    for (const char* target : targets) {
      SCOPED_TRACE(std::string(name) + " at " + target);
      const ToolRun run = run_tool({"generate", picture_path(name), "--target-display", target, "-o", out});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_LE(largest_reported_difference(run.out), velmora_cli::kLargestFitCodes) << run.out;
      EXPECT_FALSE(contains(run.err, "warning")) << run.err;
      const std::vector<HDR10PlusParsedMetaData> records = records_of(out);
      ASSERT_FALSE(records.empty());
      for (const HDR10PlusParsedMetaData& m : records) {
        EXPECT_EQ(velmora_media::hdr10plus_profile(m), Hdr10PlusProfile::b);
        EXPECT_GE(m.num_bezier_curve_anchors[0], 1);
        EXPECT_LE(m.num_bezier_curve_anchors[0], velmora_media::kHdr10PlusLargestAnchors);
        EXPECT_GE(m.targeted_system_display_maximum_luminance, 1u);
        EXPECT_LE(m.targeted_system_display_maximum_luminance, 10000u);
      }
      // validate takes every one of them, warnings failing too.
      const ToolRun checked = run_tool({"validate", out, "--strict"});
      EXPECT_EQ(checked.status, 0) << checked.out;
    }
  }
}

TEST(Hdr10PlusProfile, ValidateNamesRecordsOfNeitherProfileAndCurvesOfTooManyAnchors) {
  HDR10PlusParsedMetaData base = velmora_media::blank_hdr10plus_record();
  base.num_windows = 1;
  base.maxscl[0][0] = base.maxscl[0][1] = base.maxscl[0][2] = 4000;
  base.average_maxrgb[0] = 100;
  const uint8_t percentages[] = {1, 5, 10, 25, 50, 75, 90, 95, 99};
  base.num_distribution_maxrgb_percentiles[0] = 9;
  for (unsigned i = 0; i < 9; ++i) {
    base.distribution_maxrgb_percentages[0][i] = percentages[i];
    base.distribution_maxrgb_percentiles[0][i] = 100 * (i + 1);
  }
  auto with_curve = [&base](uint32_t target, unsigned anchors, uint16_t knee) {
    HDR10PlusParsedMetaData m = base;
    m.targeted_system_display_maximum_luminance = target;
    m.tone_mapping_flag[0] = 1;
    m.knee_point_x[0] = m.knee_point_y[0] = knee;
    m.num_bezier_curve_anchors[0] = static_cast<uint8_t>(anchors);
    for (unsigned i = 0; i < anchors; ++i) m.bezier_curve_anchors[0][i] = static_cast<uint16_t>(60 * (i + 1));
    return m;
  };
  HDR10PlusParsedMetaData target_without_curve = base;
  target_without_curve.targeted_system_display_maximum_luminance = 400;
  const std::string neither = "neither profile A";
  const std::string too_many = "num_bezier_curve_anchors[0] 15: HDR10+ allows at most 9";
  struct Case {
    const char* what;
    HDR10PlusParsedMetaData record;
    Hdr10PlusProfile profile;
    std::vector<std::string> warnings;  // parts of validate's lines
  } const cases[] = {
      {"statistics alone", base, Hdr10PlusProfile::a, {}},
      {"a curve of 9 anchors", with_curve(400, 9, 500), Hdr10PlusProfile::b, {}},
      {"a curve of 15 anchors", with_curve(400, 15, 500), Hdr10PlusProfile::b, {too_many}},
      {"a knee at the end and no anchors", with_curve(1000, 0, 4095), Hdr10PlusProfile::neither,
       {neither, "at the end of the range"}},
      {"a target without a curve", target_without_curve, Hdr10PlusProfile::neither, {neither}},
      {"a curve without a target", with_curve(0, 9, 500), Hdr10PlusProfile::neither, {neither}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(velmora_media::hdr10plus_profile(c.record), c.profile);
    const ToolRun run = run_tool({"validate", "--hex", hex_string(velmora_media::encode_t35_payload(c.record)), "--strict"});
    EXPECT_EQ(run.status, c.warnings.empty() ? 0 : 1) << run.out;
    for (const std::string& w : c.warnings) EXPECT_TRUE(contains(run.out, w)) << run.out;
    if (c.warnings.empty()) {
      EXPECT_FALSE(contains(run.out, "warning")) << run.out;
    }
  }
}

}  // namespace
