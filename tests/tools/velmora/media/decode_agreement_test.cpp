// The library's decoder on what the tool extracts: the same values FFmpeg's
// ffprobe prints for the same streams, frame for frame, and
// decode(encode(record)) == record for every fixture and for random records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "media/hdr10plus_json.h"
#include "media/metadata_input.h"
#include "media/t35_encoder.h"
#include "tools/tool_fixtures.h"
#include "velmora/metadata.h"
#include "whole_json.h"

namespace {

using namespace velmora_media;
using velmora_test::stream_path;

using Fields = std::map<std::string, std::vector<uint64_t>>;

// Runs the library's decoder on one payload. The record is zeroed first, padding included, because
// the tests below compare records with memcmp and the decoder need not write fields the payload
// leaves out. A refused payload is recorded as a failure, but the record is still returned. The
// size goes in as an unsigned short, so a payload must stay below 65536 bytes.
HDR10PlusParsedMetaData decode(const std::vector<uint8_t>& payload) {
  HDR10PlusParsedMetaData m;
  std::memset(&m, 0, sizeof m);
  EXPECT_EQ(decode_user_data_registered_itu_t_t35(payload.data(), static_cast<unsigned short>(payload.size()), &m), 0);
  return m;
}

// The record as ffprobe prints HDR10+ side data: numerators, in its order.
Fields as_ffprobe_prints(const HDR10PlusParsedMetaData& m) {
  Fields f;
  f["application version"] = {m.application_version};
  f["num_windows"] = {m.num_windows};
  f["targeted_system_display_maximum_luminance"] = {m.targeted_system_display_maximum_luminance};
  // The values of all windows go into one list per key, window after window, as ffprobe repeats a
  // key for each value. With two windows, maxscl holds six numbers.
  for (unsigned w = 0; w < m.num_windows; ++w) {
    for (unsigned c = 0; c < 3; ++c) f["maxscl"].push_back(m.maxscl[w][c]);
    f["average_maxrgb"].push_back(m.average_maxrgb[w]);
    f["num_distribution_maxrgb_percentiles"].push_back(m.num_distribution_maxrgb_percentiles[w]);
    for (unsigned i = 0; i < m.num_distribution_maxrgb_percentiles[w]; ++i) {
      f["distribution_maxrgb_percentage"].push_back(m.distribution_maxrgb_percentages[w][i]);
      f["distribution_maxrgb_percentile"].push_back(m.distribution_maxrgb_percentiles[w][i]);
    }
    f["fraction_bright_pixels"].push_back(m.fraction_bright_pixels[w]);
    // A part that is switched off adds no key at all. Since whole maps are compared, a part that
    // only one side has shows up as a difference.
    if (m.tone_mapping_flag[w]) {
      f["knee_point_x"].push_back(m.knee_point_x[w]);
      f["knee_point_y"].push_back(m.knee_point_y[w]);
      f["num_bezier_curve_anchors"].push_back(m.num_bezier_curve_anchors[w]);
      for (unsigned i = 0; i < m.num_bezier_curve_anchors[w]; ++i) f["bezier_curve_anchors"].push_back(m.bezier_curve_anchors[w][i]);
    }
    if (m.color_saturation_mapping_flag[w]) f["color_saturation_weight"].push_back(m.color_saturation_weight[w]);
  }
  return f;
}

// Each frame's HDR10+ side data as ffprobe prints it, limited to the keys
// above; empty when ffprobe is not installed.
std::vector<Fields> ffprobe_frames(const std::string& path, bool* available) {
  *available = std::system("command -v ffprobe >/dev/null 2>&1") == 0;
  // One entry per frame in the order ffprobe prints them, so an index here can be held against an
  // index in the timeline.
  std::vector<Fields> frames;
  if (!*available) return frames;
  // Limits the output to the first video stream and to side data; the quotes keep a path with
  // spaces in one piece.
  const std::string command = "ffprobe -v quiet -select_streams v:0 -show_frames -show_entries side_data '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return frames;
  const Fields known = as_ffprobe_prints(HDR10PlusParsedMetaData{});
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  std::istringstream lines(text);
  std::string line;
  // Other side data is printed as key=value lines too. This flag keeps those out: it is set by the
  // HDR10+ type line and cleared at the end of the block.
  bool in_hdr10plus = false;
  while (std::getline(lines, line)) {
    // Adds an entry even for a frame without HDR10+ data, which keeps the indexes in step with the
    // frames. It also has to come before the use of frames.back() below.
    if (line == "[FRAME]") frames.emplace_back();
    if (line == "side_data_type=HDR Dynamic Metadata SMPTE2094-40 (HDR10+)") in_hdr10plus = true;
    if (line == "[/SIDE_DATA]") in_hdr10plus = false;
    const size_t eq = line.find('=');
    // Lines without an equals sign, such as the section marks, end here after they have done their
    // work above.
    if (!in_hdr10plus || eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    static const char* const kKeys[] = {"application version", "num_windows", "targeted_system_display_maximum_luminance",
                                        "maxscl", "average_maxrgb", "num_distribution_maxrgb_percentiles",
                                        "distribution_maxrgb_percentage", "distribution_maxrgb_percentile",
                                        "fraction_bright_pixels", "knee_point_x", "knee_point_y",
                                        "num_bezier_curve_anchors", "bezier_curve_anchors", "color_saturation_weight"};
    bool wanted = false;
    // Filters by exact key, so that fields as_ffprobe_prints does not produce cannot make the maps
    // differ. The side_data_type line itself falls out here as well.
    for (const char* k : kKeys) wanted = wanted || key == k;
    // std::stoull stops at the first character that is no digit, so a fraction printed as 5/100
    // gives its numerator, 5.
    if (wanted) frames.back()[key].push_back(std::stoull(line.substr(eq + 1)));
  }
  return frames;
}

TEST(DecodeAgreement, OurDecodingOfEveryStreamMatchesFfprobe) {
  const char* streams[] = {"regular.hevc", "regular.mkv", "single-frame.hevc", "dhdr10-opt.hevc",
                           "invalid-null-byte-seq.hevc", "ToS-s05.h265", "ToS-s10.h265", "ToS-s15.h265",
                           "ToS-s20.h265", "ToS-s25.h265", "ToS-s30.h265", "ToS-s35.h265", "ToS-s40.h265",
                           "ToS-s45.h265", "ToS-s50.h265", "ToS-s55.h265", "ToS-s60.h265"};
  for (const char* name : streams) {
    bool available = false;
    const std::vector<Fields> probed = ffprobe_frames(stream_path(name), &available);
    // Skips the whole test at the first stream, so a machine without ffprobe reports a skip and
    // not a failure.
    if (!available) GTEST_SKIP() << "ffprobe is not installed";
    const MetadataInput in = read_metadata_input(stream_path(name), InputKind::automatic);
    // Must end the test on a mismatch, because the loop below indexes both lists with the same f.
    ASSERT_EQ(in.timeline.frames.size(), probed.size()) << name;
    for (size_t f = 0; f < probed.size(); ++f) {
      // kNoPayload marks a frame without metadata and is no index into the payloads, so the test
      // has to stop before the lookup in the next statement.
      ASSERT_NE(in.timeline.frames[f].payload, kNoPayload) << name << " frame " << f;
      EXPECT_EQ(as_ffprobe_prints(decode(in.timeline.payloads[in.timeline.frames[f].payload])), probed[f])
          << name << " frame " << f;
    }
  }
}

TEST(DecodeAgreement, DecodeOfEncodeIsTheRecordForEveryFixture) {
  for (const char* name : {"regular_metadata.json", "single-frame-metadata.json", "metadata-dhdr10-opt.json"}) {
    for (const JsonFrame& f : parse_hdr10plus_json(velmora_test::read_file(stream_path(name))).frames) {
      // Starts from a record read from JSON, so the JSON parser, the encoder and the decoder all
      // have a share in the result.
      const HDR10PlusParsedMetaData back = decode(encode_t35_payload(f.record));
      // Compares every byte, unused array slots and padding included. It holds only if the parsed
      // record is zero wherever decode leaves its zeros.
      EXPECT_EQ(std::memcmp(&back, &f.record, sizeof back), 0) << name;
    }
  }
  // Stream payloads: encoding the decoded record gives the payload back.
  for (const char* name : {"regular.hevc", "ToS-s55.h265", "ToS-s60.h265", "single-frame.hevc"}) {
    const MetadataInput in = read_metadata_input(stream_path(name), InputKind::automatic);
    for (const std::vector<uint8_t>& payload : in.timeline.payloads)
      EXPECT_EQ(encode_t35_payload(decode(payload)), payload) << name;
  }
}

// Random records with every optional part: each field lands back where it
// was, bit for bit, through our encoder and the library's decoder.
TEST(DecodeAgreement, DecodeOfEncodeIsTheRecordForRandomRecords) {
  // A fixed seed makes each run draw the same 300 records, so a failing trial number can be
  // reproduced.
  std::mt19937 random(7);
  // Draws a value that fits a field of `bits` bits: code(4) gives 0 to 15. `bits` must stay below
  // 32, since shifting 1u by its full width is undefined.
  auto code = [&random](unsigned bits) { return static_cast<uint32_t>(random() & ((1u << bits) - 1)); };
  for (int trial = 0; trial < 300; ++trial) {
    HDR10PlusParsedMetaData m;
    // Clears padding and every field that is not drawn below, to match the zeroed record in
    // decode; otherwise the memcmp at the end would compare leftovers.
    std::memset(&m, 0, sizeof m);
    m.itu_t_t35_country_code = static_cast<uint8_t>(code(8));
    m.itu_t_t35_terminal_provider_code = static_cast<uint16_t>(code(16));
    m.itu_t_t35_terminal_provider_oriented_code = static_cast<uint16_t>(code(16));
    m.application_identifier = static_cast<uint8_t>(code(8));
    m.application_version = static_cast<uint8_t>(code(8));
    // Two bits give 0 to 3 windows, so records without any window are tried too.
    m.num_windows = static_cast<uint8_t>(code(2));
    // Starts at 1 because window 0 is the whole picture and has no geometry in the payload. Values
    // set for it here would not come back from decoding.
    for (unsigned w = 1; w < m.num_windows; ++w) {
      m.window_upper_left_corner_x[w] = static_cast<uint16_t>(code(16));
      m.window_lower_right_corner_y[w] = static_cast<uint16_t>(code(16));
      m.center_of_ellipse_x[w] = static_cast<uint16_t>(code(16));
      m.rotation_angle[w] = static_cast<uint8_t>(code(8));
      m.semiminor_axis_external_ellipse[w] = static_cast<uint16_t>(code(16));
      m.overlap_process_option[w] = static_cast<uint8_t>(code(1));
    }
    m.targeted_system_display_maximum_luminance = code(27);
    m.targeted_system_display_actual_peak_luminance_flag = static_cast<uint8_t>(code(1));
    // The table is filled only when its flag is set. The payload carries nothing of it otherwise,
    // so numbers put there would be missing from the decoded record and fail the comparison.
    if (m.targeted_system_display_actual_peak_luminance_flag) {
      // Taken modulo 26 for 0 to 25 rows; five random bits could give up to 31, more than the 25
      // the format allows. The columns follow the same rule.
      m.num_rows_targeted_system_display_actual_peak_luminance = static_cast<uint8_t>(random() % 26);
      m.num_cols_targeted_system_display_actual_peak_luminance = static_cast<uint8_t>(random() % 26);
      for (unsigned r = 0; r < m.num_rows_targeted_system_display_actual_peak_luminance; ++r)
        for (unsigned c = 0; c < m.num_cols_targeted_system_display_actual_peak_luminance; ++c)
          m.targeted_system_display_actual_peak_luminance[r][c] = static_cast<uint8_t>(code(4));
    }
    for (unsigned w = 0; w < m.num_windows; ++w) {
      for (unsigned c = 0; c < 3; ++c) m.maxscl[w][c] = code(17);
      m.average_maxrgb[w] = code(17);
      // Ranges from 0 to 15, so an empty list is covered as well as the longest that four bits can
      // count. Only the slots counted here are filled.
      m.num_distribution_maxrgb_percentiles[w] = static_cast<uint8_t>(code(4));
      for (unsigned i = 0; i < m.num_distribution_maxrgb_percentiles[w]; ++i) {
        m.distribution_maxrgb_percentages[w][i] = static_cast<uint8_t>(code(7));
        m.distribution_maxrgb_percentiles[w][i] = code(17);
      }
      m.fraction_bright_pixels[w] = static_cast<uint16_t>(code(10));
      m.tone_mapping_flag[w] = static_cast<uint8_t>(code(1));
      // As with the tables, the knee point and anchors stay zero when the flag is off, since the
      // payload then omits them.
      if (m.tone_mapping_flag[w]) {
        m.knee_point_x[w] = static_cast<uint16_t>(code(12));
        m.knee_point_y[w] = static_cast<uint16_t>(code(12));
        // Four bits again, so from no anchors at all up to 15, each of 10 bits.
        m.num_bezier_curve_anchors[w] = static_cast<uint8_t>(code(4));
        for (unsigned i = 0; i < m.num_bezier_curve_anchors[w]; ++i) m.bezier_curve_anchors[w][i] = static_cast<uint16_t>(code(10));
      }
      m.color_saturation_mapping_flag[w] = static_cast<uint8_t>(code(1));
      if (m.color_saturation_mapping_flag[w]) m.color_saturation_weight[w] = static_cast<uint8_t>(code(6));
    }
    m.mastering_display_actual_peak_luminance_flag = static_cast<uint8_t>(code(1));
    // Follows the same rules as the targeted display's table above: nothing is set without the
    // flag, and rows and columns stay within 25.
    if (m.mastering_display_actual_peak_luminance_flag) {
      m.num_rows_mastering_display_actual_peak_luminance = static_cast<uint8_t>(random() % 26);
      m.num_cols_mastering_display_actual_peak_luminance = static_cast<uint8_t>(random() % 26);
      for (unsigned r = 0; r < m.num_rows_mastering_display_actual_peak_luminance; ++r)
        for (unsigned c = 0; c < m.num_cols_mastering_display_actual_peak_luminance; ++c)
          m.mastering_display_actual_peak_luminance[r][c] = static_cast<uint8_t>(code(4));
    }
    const std::vector<uint8_t> payload = encode_t35_payload(m);
    const HDR10PlusParsedMetaData back = decode(payload);
    // Stops at the first record that differs; its trial number together with the fixed seed
    // identifies it.
    ASSERT_EQ(std::memcmp(&back, &m, sizeof m), 0) << "trial " << trial;
  }
}

// The payloads in decoding order are the ones recorded beside the streams.
TEST(DecodeAgreement, PayloadsInDecodingOrderAreTheRecordedOnes) {
  for (const char* name : {"regular", "single-frame", "dhdr10-opt", "ToS-s05", "ToS-s10", "ToS-s55", "ToS-s60"}) {
    const std::string base = stream_path(name);
    const std::string recorded = velmora_test::read_file(base + ".t35.hex");
    // A name with no recorded text is passed over, not failed.
    if (recorded.empty()) continue;
    // The fixtures use two extensions; .hevc is taken if that file yields any bytes, otherwise
    // .h265.
    const std::string stream = velmora_test::read_file(base + ".hevc").empty() ? base + ".h265" : base + ".hevc";
    std::string ours;
    // Walks the payload table and not the frames, since the frames may stand in another order.
    // Each payload becomes one line of hex ending in a newline, the last one too, and the recorded
    // text must have the same form.
    for (const auto& p : read_metadata_input(stream, InputKind::automatic).timeline.payloads) ours += velmora_test::hex_string(p) + "\n";
    EXPECT_EQ(ours, recorded) << name;
  }
}

}  // namespace
