// Payloads taken from real HDR10+ streams, checked against the metadata
// their authors published and against digests shared by every architecture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "metadata/decoded_record.h"
#include "support/float_digest.h"
#include "support/golden.h"
#include "support/payload_writer.h"
#include "support/t35_fixtures.h"
#include "velmora/metadata.h"

namespace {

using nlohmann::json;

// A file that is absent or empty makes json::parse throw, so the test fails there instead of
// comparing against an empty document.
json read_json(const std::string& file) {
  std::ifstream in(velmora_test::test_data_dir() + "/hdr10plus/" + file);
  return json::parse(in);
}

// The status check is EXPECT because gtest's ASSERT macros need a void function. After a failed
// decode the caller therefore still runs, on a record that started zeroed and holds whatever the
// decoder left in it.
HDR10PlusParsedMetaData decode_ok(const std::vector<uint8_t>& payload) {
  HDR10PlusParsedMetaData m{};
  EXPECT_EQ(velmora_test::decode_exact(payload, payload.size(), &m), 0);
  return m;
}

// The decoded record in the layout of the published frames.
json published_layout(const HDR10PlusParsedMetaData& m) {
  // Starting from json::array() makes an empty distribution print as [] where a default json value
  // would print null, which matters because frames are compared as text.
  json percentages = json::array();
  json percentiles = json::array();
  // Only window 0 is read, here and in every per-window field below, so a difference confined to
  // another window would not show in the comparison.
  for (int i = 0; i < m.num_distribution_maxrgb_percentiles[0]; ++i) {
    percentages.push_back(m.distribution_maxrgb_percentages[0][i]);
    percentiles.push_back(m.distribution_maxrgb_percentiles[0][i]);
  }
  // json objects keep their keys sorted, so the order written here does not affect dump(); only
  // key names, nesting and values must match the published frame.
  json frame = {
      {"LuminanceParameters",
       {{"AverageRGB", m.average_maxrgb[0]},
        {"LuminanceDistributions",
         {{"DistributionIndex", percentages}, {"DistributionValues", percentiles}}},
        {"MaxScl", {m.maxscl[0][0], m.maxscl[0][1], m.maxscl[0][2]}}}},
      {"NumberOfWindows", m.num_windows},
      {"TargetedSystemDisplayMaximumLuminance", m.targeted_system_display_maximum_luminance},
  };
  // The curve's key is left out entirely when the flag is 0, so a published frame without a curve
  // must lack the key too, not carry an empty one.
  if (m.tone_mapping_flag[0] != 0) {
    json anchors = json::array();
    for (int i = 0; i < m.num_bezier_curve_anchors[0]; ++i)
      anchors.push_back(m.bezier_curve_anchors[0][i]);
    frame["BezierCurveData"] = {
        {"Anchors", anchors}, {"KneePointX", m.knee_point_x[0]}, {"KneePointY", m.knee_point_y[0]}};
  }
  return frame;
}

// A published frame without its numbering, sorted with its peers as text.
std::vector<std::string> published_frames(const json& doc) {
  std::vector<std::string> frames;
  // Each frame is taken by value, so erasing keys leaves the caller's document as it was.
  for (json frame : doc.at("SceneInfo")) {
    // The decoded record has no counterpart for these three keys; leaving any of them in would
    // make every comparison fail.
    for (const char* key : {"SceneFrameIndex", "SceneId", "SequenceFrameIndex"}) frame.erase(key);
    frames.push_back(frame.dump());
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

std::vector<std::string> decoded_frames(const std::vector<std::vector<uint8_t>>& payloads) {
  std::vector<std::string> frames;
  for (const auto& payload : payloads) {
    const HDR10PlusParsedMetaData m = decode_ok(payload);
    // These five header fields do not appear in published_layout, so the text comparison cannot
    // catch an error in them and they are checked here.
    EXPECT_EQ(m.itu_t_t35_country_code, 0xB5);
    EXPECT_EQ(m.itu_t_t35_terminal_provider_code, 0x003C);
    EXPECT_EQ(m.itu_t_t35_terminal_provider_oriented_code, 0x0001);
    EXPECT_EQ(m.application_identifier, 4);
    EXPECT_EQ(m.application_version, 1);
    frames.push_back(published_layout(m).dump());
  }
  // Must use the same ordering as published_frames, since the tests compare the two vectors
  // element by element.
  std::sort(frames.begin(), frames.end());
  return frames;
}

TEST(RealPayloads, SingleFrameWithABezierCurve) {
  const auto payloads = velmora_test::t35_fixture("single-frame");
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(decoded_frames(payloads), published_frames(read_json("single-frame-metadata.json")));
  const HDR10PlusParsedMetaData m = decode_ok(payloads[0]);
  EXPECT_EQ(m.num_bezier_curve_anchors[0], 9);
  EXPECT_EQ(m.knee_point_x[0], 164);
}

// One payload per frame, in decode order; the published frames are in
// display order, so the two are compared as multisets.
TEST(RealPayloads, EveryFrameOfARegularStream) {
  const auto payloads = velmora_test::t35_fixture("regular");
  ASSERT_EQ(payloads.size(), 259u);
  EXPECT_EQ(decoded_frames(payloads), published_frames(read_json("regular_metadata.json")));
}

// Metadata sent only when it changes: each payload is some frame's, and
// every frame's metadata arrived in some payload.
TEST(RealPayloads, MetadataSentOnlyOnChange) {
  const auto payloads = velmora_test::t35_fixture("dhdr10-opt");
  ASSERT_EQ(payloads.size(), 12u);
  auto decoded = decoded_frames(payloads);
  auto published = published_frames(read_json("metadata-dhdr10-opt.json"));
  ASSERT_EQ(published.size(), 30u);
  // std::unique drops only adjacent repeats, which is enough because both lists come back sorted.
  // The 12 payloads and 30 frames must shrink to the same distinct texts, so how often each one
  // occurs is not compared.
  decoded.erase(std::unique(decoded.begin(), decoded.end()), decoded.end());
  published.erase(std::unique(published.begin(), published.end()), published.end());
  EXPECT_EQ(decoded, published);
}

// A scene graded with a ten-entry distribution and a three-anchor curve.
TEST(RealPayloads, TearsOfSteelScene55) {
  const auto payloads = velmora_test::t35_fixture("ToS-s55");
  ASSERT_EQ(payloads.size(), 1u);
  const HDR10PlusParsedMetaData m = decode_ok(payloads[0]);
  EXPECT_EQ(m.targeted_system_display_maximum_luminance, 350u);
  EXPECT_EQ(m.maxscl[0][0], 4425u);
  EXPECT_EQ(m.maxscl[0][1], 3984u);
  EXPECT_EQ(m.maxscl[0][2], 3292u);
  EXPECT_EQ(m.average_maxrgb[0], 1u);
  // A fatal check, as entries 8 and 9 read below mean something only when the record holds ten.
  ASSERT_EQ(m.num_distribution_maxrgb_percentiles[0], 10);
  EXPECT_EQ(m.distribution_maxrgb_percentages[0][8], 98);
  EXPECT_EQ(m.distribution_maxrgb_percentages[0][9], 99);
  EXPECT_EQ(m.distribution_maxrgb_percentiles[0][8], 5u);
  EXPECT_EQ(m.distribution_maxrgb_percentiles[0][9], 2756u);
  EXPECT_EQ(m.tone_mapping_flag[0], 1);
  EXPECT_EQ(m.knee_point_x[0], 0);
  ASSERT_EQ(m.num_bezier_curve_anchors[0], 3);
  EXPECT_EQ(m.bezier_curve_anchors[0][0], 256);
  EXPECT_EQ(m.bezier_curve_anchors[0][1], 512);
  EXPECT_EQ(m.bezier_curve_anchors[0][2], 767);
  EXPECT_EQ(m.color_saturation_mapping_flag[0], 0);
}

// Hashes the whole record as 32-bit words, so every field counts, including those no other test
// names. A change in the struct's layout changes the digests as well.
std::string record_digest(const HDR10PlusParsedMetaData& m) {
  velmora_test::FloatDigest digest;
  // The record's size has to be a multiple of four: this division rounds down, while the copy
  // below takes all sizeof m bytes.
  uint32_t words[sizeof m / 4];
  std::memcpy(words, &m, sizeof m);
  for (uint32_t word : words) digest.add_word(word);
  return digest.hex();
}

// Records decoded on every architecture agree with the digests checked in.
TEST(RealPayloads, GoldenRecordDigests) {
  auto check = [](const std::string& name, const HDR10PlusParsedMetaData& m) {
    velmora_test::expect_golden("metadata.golden", name, record_digest(m));
  };
  // Only the first payload of each stream is digested, under the stream's name as its key in the
  // golden table.
  for (const char* stream : {"ToS-s05", "ToS-s10", "ToS-s55", "ToS-s60", "single-frame"}) {
    const auto payloads = velmora_test::t35_fixture(stream);
    ASSERT_FALSE(payloads.empty()) << stream;
    check(stream, decode_ok(payloads[0]));
  }
  // std::mt19937 yields the same sequence for a given seed on every platform; another seed can
  // change the payload and with it the recorded digest.
  std::mt19937 rng(2094);
  const auto largest = velmora_test::encode_payload(velmora_test::largest_payload_fields(rng));
  check("largest_payload", decode_ok(largest.bytes));
}

}  // namespace
