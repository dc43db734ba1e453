// The common HDR10+ JSON layout: reading, writing, and what is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "media/hdr10plus_json.h"
#include "media/parse_error.h"
#include "tools/tool_fixtures.h"
#include "whole_json.h"

namespace {

using namespace velmora_media;
using velmora_test::read_file;
using velmora_test::stream_path;

// One single-frame fixture is checked field by field, then a long one at a few frames. The first
// index of the per-window arrays is the window; the layout describes one window, so only index 0
// is looked at.
TEST(Hdr10PlusJson, ReadsTheFixturesIntoRecords) {
  const JsonMetadata single = parse_hdr10plus_json(read_file(stream_path("single-frame-metadata.json")));
  EXPECT_EQ(single.profile, "B");
  ASSERT_EQ(single.frames.size(), 1u);
  // The reference points into single, which must stay a named local for as long as m is used.
  const HDR10PlusParsedMetaData& m = single.frames[0].record;
  EXPECT_EQ(m.itu_t_t35_country_code, 0xB5);
  EXPECT_EQ(m.application_version, 1);
  EXPECT_EQ(m.num_windows, 1);
  EXPECT_EQ(m.targeted_system_display_maximum_luminance, 400u);
  EXPECT_EQ(m.maxscl[0][0], 7768u);
  EXPECT_EQ(m.maxscl[0][2], 6912u);
  EXPECT_EQ(m.average_maxrgb[0], 263u);
  // Nine entries make 8 the last index, the one the next line reads.
  EXPECT_EQ(m.num_distribution_maxrgb_percentiles[0], 9);
  EXPECT_EQ(m.distribution_maxrgb_percentages[0][8], 99);
  EXPECT_EQ(m.distribution_maxrgb_percentiles[0][1], 6080u);
  EXPECT_EQ(m.tone_mapping_flag[0], 1);
  EXPECT_EQ(m.knee_point_x[0], 164);
  EXPECT_EQ(m.knee_point_y[0], 240);
  EXPECT_EQ(m.num_bezier_curve_anchors[0], 9);
  EXPECT_EQ(m.bezier_curve_anchors[0][8], 938);

  const JsonMetadata regular = parse_hdr10plus_json(read_file(stream_path("regular_metadata.json")));
  // An assertion that stops the test, since the lines below index up to frame 258.
  ASSERT_EQ(regular.frames.size(), 259u);
  EXPECT_EQ(regular.frames[3].scene_id, 1u);
  EXPECT_EQ(regular.frames[258].scene_frame_index, 252u);
  EXPECT_EQ(regular.frames[0].record.tone_mapping_flag[0], 0);
}

// Written back, each fixture is the same document apart from ToolInfo, and
// byte for byte the same text when ToolInfo names the fixture's own tool.
TEST(Hdr10PlusJson, WritesTheLayoutOtherToolsWrite) {
  // Each fixture goes through the reader and the writer, then is compared twice: as parsed JSON,
  // then as text.
  for (const char* name : {"single-frame-metadata.json", "regular_metadata.json", "metadata-dhdr10-opt.json"}) {
    const std::string text = read_file(stream_path(name));
    const JsonMetadata in = parse_hdr10plus_json(text);
    std::vector<JsonFrameOut> frames;
    // Each output entry points at a record inside in.frames, so f has to be a reference, and
    // in.frames must not change until the text is written. A copy in f would leave the pointers
    // dangling.
    for (const JsonFrame& f : in.frames) frames.push_back({&f.record, f.scene_id, f.scene_frame_index, f.sequence_frame_index});
    const nlohmann::json original = nlohmann::json::parse(text);
    const std::string written = write_hdr10plus_json(frames, original["ToolInfo"]["Tool"], original["ToolInfo"]["Version"]);
    // Parsed objects compare equal whatever their key order and spacing, so this checks values
    // alone; the text comparison below adds order, indentation and number format.
    EXPECT_EQ(nlohmann::json::parse(written), original) << name;
    std::string expected = text;
    // The writer ends its text with a line break, so one is added to a fixture that lacks it. The
    // test for empty comes first because back() needs at least one character.
    if (expected.empty() || expected.back() != '\n') expected += "\n";
    EXPECT_EQ(written, expected) << name;
  }
  // No frames: empty arrays, laid out as the JSON library lays them out.
  const std::string empty = write_hdr10plus_json({}, "velmora", "1");
  EXPECT_NE(empty.find("\"SceneInfoSummary\": {\n    \"SceneFirstFrameIndex\": [],\n    \"SceneFrameNumbers\": []\n  },"),
            std::string::npos)
      << empty;
}

// Each case pairs a text with the exact message it must give.
TEST(Hdr10PlusJson, RefusalsNameTheLineOrTheKey) {
  const std::string scene_ok =
      R"({"LuminanceParameters":{"AverageRGB":1,"LuminanceDistributions":{"DistributionIndex":[99],)"
      R"("DistributionValues":[5]},"MaxScl":[1,2,3]},"NumberOfWindows":1,"TargetedSystemDisplayMaximumLuminance":0})";
  // Puts a good entry first and the altered one second, so messages must name SceneInfo[1]. Only
  // the first match of from is replaced. If from is not found, both entries stay good, the parse
  // succeeds and the case is reported as a failure.
  auto doc = [&](const std::string& from, const std::string& to) {
    std::string s = scene_ok;
    const size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return R"({"SceneInfo":[)" + scene_ok + "," + s + "]}";
  };
  // In the first case the third line is four spaces, a brace in column 5 and the stray comma in
  // column 6. The range cases sit just outside a bound: 131072 against 131071, 1024 against 1023,
  // -1 against 0.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"{\n  \"SceneInfo\": [\n    {,\n", "line 3, column 6: invalid JSON: syntax error while parsing object key - unexpected ','; expected string literal"},
      {"[1]", "top level: expected an object with SceneInfo"},
      {"{}", "top level.SceneInfo: missing"},
      {doc("\"MaxScl\":[1,2,3]", "\"MaxScl\":[1,2]"), "SceneInfo[1].LuminanceParameters.MaxScl: expected 3 values (R, G, B)"},
      {doc("[1,2,3]", "[1,2,131072]"), "SceneInfo[1].LuminanceParameters.MaxScl[2]: 131072 is outside 0..131071"},
      {doc("\"AverageRGB\":1", "\"AverageRGB\":-1"), "SceneInfo[1].LuminanceParameters.AverageRGB: -1 is outside 0..131071"},
      {doc("\"AverageRGB\":1", "\"AverageRGB\":1.5"), "SceneInfo[1].LuminanceParameters.AverageRGB: expected a whole number, not 1.5"},
      {doc("[99]", "[99,100]"), "SceneInfo[1].LuminanceParameters.LuminanceDistributions: DistributionIndex has 2 entries, DistributionValues 1"},
      {doc("\"NumberOfWindows\":1", "\"NumberOfWindows\":2"), "SceneInfo[1].NumberOfWindows: 2: this layout describes exactly one window"},
      {doc(",\"TargetedSystemDisplayMaximumLuminance\":0", ""), "SceneInfo[1].TargetedSystemDisplayMaximumLuminance: missing"},
      {doc("\"NumberOfWindows\"", "\"BezierCurveData\":{\"Anchors\":[1024],\"KneePointX\":0,\"KneePointY\":0},\"NumberOfWindows\""),
       "SceneInfo[1].BezierCurveData.Anchors[0]: 1024 is outside 0..1023"},
  };
  for (const Case& c : cases) {
    try {
      parse_hdr10plus_json(c.text);
      ADD_FAILURE() << c.message;
    } catch (const ParseError& e) {
      // Both sides are C strings, so EXPECT_EQ would compare their addresses and not their text.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Hdr10PlusJson, LossesNameWhatTheLayoutCannotHold) {
  // The record is copied, since the parsed metadata is a temporary that is gone after this
  // statement.
  HDR10PlusParsedMetaData m = parse_hdr10plus_json(read_file(stream_path("single-frame-metadata.json"))).frames[0].record;
  // The untouched record loses nothing, so the four lines expected below come from the four
  // changes made here.
  EXPECT_TRUE(json_losses(m).empty());
  m.application_version = 0;
  m.num_windows = 2;
  m.fraction_bright_pixels[0] = 3;
  m.mastering_display_actual_peak_luminance_flag = 1;
  // The order of the messages is checked too. The extra parentheses keep the preprocessor from
  // splitting the braced list at its commas.
  EXPECT_EQ(json_losses(m), (std::vector<std::string>{
                                "application_version 0: written as 1",
                                "num_windows 2: written as one window, window 0 only",
                                "fraction_bright_pixels 3: dropped",
                                "mastering_display_actual_peak_luminance matrix: dropped"}));
}

}  // namespace
