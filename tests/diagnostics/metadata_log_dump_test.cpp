/*
 * Checks the text that print_user_data_registered_itu_t_t35 sends to the Android log for a
 * metadata record and its raw payload. A helper captures the log lines, strips the function and
 * line-number prefix from them, and hands the rest to the tests as plain strings or as label and
 * value pairs. A process-wide counter numbers the dumps, so a test that expects exact text either
 * reads that counter close to the dump or sets it first. The log level is global too, and a test
 * sets it before it dumps. Records come from decoding a small payload, from hand-filled fields, or
 * from a fill with one repeated byte.
 */
#include <gtest/gtest.h>

#include <android/log.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/metadata_print_count.h"
#include "platform/logging.h"
#include "support/golden.h"
#include "support/log_capture.h"
#include "support/log_level.h"
#include "velmora/metadata.h"

namespace {

using velmora_test::LogCapture;
using velmora_test::LogLine;

using velmora_test::LogLevel;

// A dump line split at its "%s():%d " prefix.
struct DumpLine {
  // Holds -1 when the line had no recognisable prefix.
  int source_line;
  std::string rest;
};

// The checks here are non-fatal, so a malformed line marks the test as failed but still comes back
// whole. The list of lines then keeps its length and its order for the caller.
DumpLine split(const LogLine& line) {
  static const std::regex prefix("^print_user_data_registered_itu_t_t35\\(\\):([0-9]+) ");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(line.text, match, prefix)) << line.text;
  EXPECT_EQ(line.priority, ANDROID_LOG_INFO) << line.text;
  EXPECT_EQ(line.tag, "ZEV");
  if (match.empty()) return {-1, line.text};
  return {std::stoi(match[1]), match.suffix()};
}

// The capture must exist before the print call, since only lines logged while it is in place can
// be collected. Each call also advances the dump counter by one, even when the level keeps it
// silent.
std::vector<DumpLine> dump(const unsigned char* payload, unsigned short length,
                           const HDR10PlusParsedMetaData& m) {
  LogCapture log;
  print_user_data_registered_itu_t_t35(payload, length, &m);
  std::vector<DumpLine> out;
  for (const LogLine& line : log.lines()) out.push_back(split(line));
  return out;
}

// Drops the source line numbers, so comparisons of text don't depend on where a statement sits in
// the printer.
std::vector<std::string> rests(const std::vector<DumpLine>& lines) {
  std::vector<std::string> out;
  for (const DumpLine& line : lines) out.push_back(line.rest);
  return out;
}

// "metadata(N).label = value;\n" as (label, value); empty for other lines.
std::pair<std::string, std::string> field(const std::string& rest) {
  // Both numbers may be negative because the counter and the values print as signed. Group 3 is
  // the index nested inside the label, which puts the value in group 4: "metadata(7).maxscl(0,1) =
  // 50000;\n" yields "maxscl(0,1)" and "50000".
  static const std::regex shape("^metadata\\((-?[0-9]+)\\)\\.([a-z0-9_]+(\\([0-9,]+\\))?) = (-?[0-9]+);\n$");
  std::smatch match;
  if (!std::regex_match(rest, match, shape)) return {};
  return {match[2], match[4]};
}

// Keeps the order of the lines but skips the title, the payload bytes and the closing newline,
// which don't have the field shape.
std::vector<std::string> labels(const std::vector<DumpLine>& lines) {
  std::vector<std::string> out;
  for (const DumpLine& line : lines) {
    const auto f = field(line.rest);
    if (!f.first.empty()) out.push_back(f.first);
  }
  return out;
}

// The counter is unsigned but prints as signed, so 0xFFFFFFFF becomes "metadata(-1).".
std::string numbered(uint32_t n) { return "metadata(" + std::to_string(static_cast<int32_t>(n)) + ")."; }

// Fields are packed by bits, not bytes, after the first seven bytes. The top two bits of the
// second 0x40 give 1 window, and the next 27 bits, ending inside 0x43, give 1000. After one flag
// bit, three 17-bit values follow: 100000, 50000 and 25000, then 10000. The remaining bits are
// zero, so the later counts and flags are zero too.
const std::vector<uint8_t> kOneWindow = {0xb5, 0x00, 0x3c, 0x00, 0x01, 0x04, 0x01, 0x40,
                                         0x00, 0x1f, 0x43, 0x0d, 0x40, 0xc3, 0x50, 0x30,
                                         0xd4, 0x09, 0xc4, 0x00, 0x00, 0x00};

// A return of 0 is the decoder's success value. The check is non-fatal, so the record is returned
// either way.
HDR10PlusParsedMetaData decoded_one_window() {
  HDR10PlusParsedMetaData m{};
  EXPECT_EQ(decode_user_data_registered_itu_t_t35(kOneWindow.data(), 22, &m), 0);
  return m;
}

TEST(MetadataLogDump, OneWindowPayload) {
  LogLevel level(2);
  const HDR10PlusParsedMetaData m = decoded_one_window();
  // Has to be read before the dump: the call advances the counter first and then prints the new
  // value, hence the + 1.
  const uint32_t n = velmora::g_metadata_print_count.load() + 1;
  const auto lines = dump(kOneWindow.data(), 22, m);

  // The expected list is built in print order: the title, 22 payload bytes, a newline and 17
  // fields, which makes 41 lines.
  std::vector<std::string> expected = {"% ST2094-40 dynamic metadata = "};
  for (const char* hex : {"B5", "00", "3C", "00", "01", "04", "01", "40", "00", "1F", "43",
                          "0D", "40", "C3", "50", "30", "D4", "09", "C4", "00", "00", "00"})
    expected.push_back(std::string(" ") + hex);
  expected.push_back("\n");
  const std::string p = numbered(n);
  for (const char* line : {"itu_t_t35_country_code = 181;\n",
                           "itu_t_t35_terminal_provider_code = 60;\n",
                           "itu_t_t35_terminal_provider_oriented_code = 1;\n",
                           "application_identifier = 4;\n",
                           "application_version = 1;\n",
                           "num_windows = 1;\n",
                           "targeted_system_display_maximum_luminance = 1000;\n",
                           "targeted_system_display_actual_peak_luminance_flag = 0;\n",
                           "maxscl(0,0) = 100000;\n",
                           "maxscl(0,1) = 50000;\n",
                           "maxscl(0,2) = 25000;\n",
                           "average_maxrgb(0) = 10000;\n",
                           "num_distribution_maxrgb_percentiles(0) = 0;\n",
                           "fraction_bright_pixels(0) = 0;\n",
                           "mastering_display_actual_peak_luminance_flag = 0;\n",
                           "tone_mapping_flag(0) = 0;\n",
                           "color_saturation_mapping_flag(0) = 0;\n"})
    expected.push_back(p + line);
  EXPECT_EQ(rests(lines), expected);
  // Fatal, because the checks below index into the list directly.
  ASSERT_EQ(lines.size(), 41u);

  // Each statement logs its own source line; the three maxscl lines come
  // from one statement in a loop, the payload bytes from another.
  EXPECT_EQ(lines[1].source_line, lines[22].source_line);
  // Fields start at index 24, after the title, 22 bytes and the newline. maxscl(0,0) is the ninth
  // field, so the three maxscl lines are 32 to 34.
  EXPECT_EQ(lines[32].source_line, lines[33].source_line);
  EXPECT_EQ(lines[32].source_line, lines[34].source_line);
  std::set<int> distinct;
  // Of the 17 field lines, the three maxscl lines share one source line, which leaves 15 distinct
  // numbers.
  for (size_t i = 24; i < lines.size(); ++i) distinct.insert(lines[i].source_line);
  EXPECT_EQ(distinct.size(), 15u);
}

TEST(MetadataLogDump, SilentBelowLevelTwoButCounted) {
  const HDR10PlusParsedMetaData m = decoded_one_window();
  const uint32_t before = velmora::g_metadata_print_count.load();
  for (int32_t quiet : {0, 1}) {
    // Declared inside the loop so that each pass dumps at its own level.
    LogLevel level(quiet);
    EXPECT_TRUE(dump(kOneWindow.data(), 22, m).empty()) << "level " << quiet;
  }
  // Both silent calls were counted, so the first visible dump below carries before + 3.
  EXPECT_EQ(velmora::g_metadata_print_count.load(), before + 2);
  LogLevel level(2);
  const auto lines = dump(kOneWindow.data(), 22, m);
  ASSERT_GT(lines.size(), 24u);
  EXPECT_EQ(lines[24].rest, numbered(before + 3) + "itu_t_t35_country_code = 181;\n");
}

// The level is looked at before every line: lowering it part way through a
// dump stops the dump's lines from there on.
std::vector<std::string>* g_seen = nullptr;
// The logger hook is a plain function pointer and can't carry state, so it reaches the test's
// vector through the global. The fifth message is stored first and the level drops afterwards, so
// five messages are kept and a sixth would show that the level was not read again.
void lower_level_after_five(const __android_logger_data*, const char* message) {
  g_seen->push_back(message);
  if (g_seen->size() == 5) velmora::g_log_level = 1;
}

TEST(MetadataLogDump, LevelIsReadBeforeEachLine) {
  LogLevel level(2);
  const HDR10PlusParsedMetaData m = decoded_one_window();
  std::vector<std::string> seen;
  // Must be set before the logger is installed, because the hook dereferences it on its first
  // message.
  g_seen = &seen;
  __android_log_set_logger(lower_level_after_five);
  print_user_data_registered_itu_t_t35(kOneWindow.data(), 22, &m);
  // The hook is removed before the pointer is cleared and before the vector goes out of scope. In
  // the other order, a later log line would write through a null or dangling pointer.
  __android_log_set_logger(__android_log_stderr_logger);
  g_seen = nullptr;
  // The title and four payload bytes make five, so the level drops in the middle of the payload
  // loop. This shows that the loop reads the level for each byte and not just once on entry.
  EXPECT_EQ(seen.size(), 5u);
}

TEST(MetadataLogDump, CountWrapsAndPrintsAsSigned) {
  LogLevel level(2);
  const HDR10PlusParsedMetaData m = decoded_one_window();
  // Two steps below the wrap: the first dump advances to 0xFFFFFFFF, printed as -1, and the second
  // wraps to 0.
  velmora::g_metadata_print_count.store(0xFFFFFFFEu);
  const auto first = dump(nullptr, 0, m);
  const auto second = dump(nullptr, 0, m);
  ASSERT_GT(first.size(), 2u);
  ASSERT_GT(second.size(), 2u);
  // With no payload the title and the newline are the first two lines, so index 2 is the first
  // field.
  EXPECT_EQ(first[2].rest, "metadata(-1).itu_t_t35_country_code = 181;\n");
  EXPECT_EQ(second[2].rest, "metadata(0).itu_t_t35_country_code = 181;\n");
}

TEST(MetadataLogDump, PayloadBytesOneEntryEach) {
  LogLevel level(2);
  const HDR10PlusParsedMetaData m{};
  // Covers zero padding to two digits, upper-case letters, and a byte with its top bit set, which
  // must print as FF without sign extension.
  const std::vector<unsigned char> bytes = {0x00, 0x0A, 0xAB, 0xFF};
  const auto lines = dump(bytes.data(), 4, m);
  ASSERT_GT(lines.size(), 6u);
  EXPECT_EQ(rests({lines.begin(), lines.begin() + 6}),
            (std::vector<std::string>{"% ST2094-40 dynamic metadata = ", " 00", " 0A", " AB", " FF",
                                      "\n"}));
  // An empty payload is not looked at: L1 is followed directly by L3.
  const auto empty = dump(nullptr, 0, m);
  ASSERT_GT(empty.size(), 2u);
  EXPECT_EQ(empty[0].rest, "% ST2094-40 dynamic metadata = ");
  EXPECT_EQ(empty[1].rest, "\n");
}

// Which lines a record's flags and counts call for.
TEST(MetadataLogDump, LinesFollowFlagsAndCounts) {
  LogLevel level(2);
  const std::vector<std::string> header = {
      "itu_t_t35_country_code", "itu_t_t35_terminal_provider_code",
      "itu_t_t35_terminal_provider_oriented_code", "application_identifier",
      "application_version", "num_windows"};
  // Prepends the six labels that are printed whatever the record holds, so each case lists just
  // what its flags and counts add.
  auto with_header = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = header;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };

  // With zero windows no per-window line appears; the luminance and the two matrix flags still do.
  HDR10PlusParsedMetaData none{};
  EXPECT_EQ(labels(dump(nullptr, 0, none)),
            with_header({"targeted_system_display_maximum_luminance",
                         "targeted_system_display_actual_peak_luminance_flag",
                         "mastering_display_actual_peak_luminance_flag"}));

  // Matrix flags set: a count of 0 prints the two counts and no entry.
  HDR10PlusParsedMetaData matrices{};
  matrices.targeted_system_display_actual_peak_luminance_flag = 1;
  // Three rows with the column count left at 0 give no entries, while the 1 by 2 matrix below
  // gives (0,0) and (0,1).
  matrices.num_rows_targeted_system_display_actual_peak_luminance = 3;
  matrices.mastering_display_actual_peak_luminance_flag = 1;
  matrices.num_rows_mastering_display_actual_peak_luminance = 1;
  matrices.num_cols_mastering_display_actual_peak_luminance = 2;
  EXPECT_EQ(labels(dump(nullptr, 0, matrices)),
            with_header({"targeted_system_display_maximum_luminance",
                         "targeted_system_display_actual_peak_luminance_flag",
                         "num_rows_targeted_system_display_actual_peak_luminance",
                         "num_cols_targeted_system_display_actual_peak_luminance",
                         "mastering_display_actual_peak_luminance_flag",
                         "num_rows_mastering_display_actual_peak_luminance",
                         "num_cols_mastering_display_actual_peak_luminance",
                         "mastering_display_actual_peak_luminance(0,0)",
                         "mastering_display_actual_peak_luminance(0,1)"}));

  // One window whose tone-mapping flag is 0 but colour saturation is on.
  HDR10PlusParsedMetaData one{};
  // A single window prints no geometry lines; those start with the second window.
  one.num_windows = 1;
  one.num_bezier_curve_anchors[0] = 4;  // not printed: the flag is 0
  // The weight line depends on this flag, independently of the tone-mapping flag.
  one.color_saturation_mapping_flag[0] = 1;
  EXPECT_EQ(labels(dump(nullptr, 0, one)),
            with_header({"targeted_system_display_maximum_luminance",
                         "targeted_system_display_actual_peak_luminance_flag", "maxscl(0,0)",
                         "maxscl(0,1)", "maxscl(0,2)", "average_maxrgb(0)",
                         "num_distribution_maxrgb_percentiles(0)", "fraction_bright_pixels(0)",
                         "mastering_display_actual_peak_luminance_flag", "tone_mapping_flag(0)",
                         "color_saturation_mapping_flag(0)", "color_saturation_weight(0)"}));
}

// Every line format, in order, for a record that uses every optional part:
// compared with the reviewed text in tests/data, the number shown as N.
TEST(MetadataLogDump, ThreeWindowsEveryLineFormat) {
  LogLevel level(2);
  HDR10PlusParsedMetaData m{};
  m.itu_t_t35_country_code = 0xB5;
  m.itu_t_t35_terminal_provider_code = 0x3C;
  m.itu_t_t35_terminal_provider_oriented_code = 1;
  m.application_identifier = 4;
  m.application_version = 1;
  m.num_windows = 3;
  for (int w = 0; w < 3; ++w) {
    // Offsetting by 100 per window gives the geometry fields distinct values, so a swapped field
    // or window changes the text. The largest narrowed value is 207, the rotation angle of window
    // 2, which still fits in eight bits.
    const auto k = static_cast<uint16_t>(100 * w);
    m.window_upper_left_corner_x[w] = static_cast<uint16_t>(k + 1);
    m.window_upper_left_corner_y[w] = static_cast<uint16_t>(k + 2);
    m.window_lower_right_corner_x[w] = static_cast<uint16_t>(k + 3);
    m.window_lower_right_corner_y[w] = static_cast<uint16_t>(k + 4);
    m.center_of_ellipse_x[w] = static_cast<uint16_t>(k + 5);
    m.center_of_ellipse_y[w] = static_cast<uint16_t>(k + 6);
    m.rotation_angle[w] = static_cast<uint8_t>(k + 7);
    m.semimajor_axis_internal_ellipse[w] = static_cast<uint16_t>(k + 8);
    m.semimajor_axis_external_ellipse[w] = static_cast<uint16_t>(k + 9);
    m.semiminor_axis_external_ellipse[w] = static_cast<uint16_t>(k + 10);
    m.overlap_process_option[w] = static_cast<uint8_t>(w % 2);
    for (int c = 0; c < 3; ++c) m.maxscl[w][c] = 100000u + 1000u * w + c;
    m.average_maxrgb[w] = 5000u + w;
    m.fraction_bright_pixels[w] = static_cast<uint16_t>(900 + w);
    m.knee_point_x[w] = static_cast<uint16_t>(4000 + w);
    m.knee_point_y[w] = static_cast<uint16_t>(3000 + w);
    m.color_saturation_weight[w] = static_cast<uint8_t>(60 + w);
  }
  // The largest 27-bit value, 2^27 - 1. Likewise 131071 below is 2^17 - 1 and 1023 is 2^10 - 1.
  m.targeted_system_display_maximum_luminance = 134217727;
  m.targeted_system_display_actual_peak_luminance_flag = 1;
  m.num_rows_targeted_system_display_actual_peak_luminance = 2;
  m.num_cols_targeted_system_display_actual_peak_luminance = 3;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      m.targeted_system_display_actual_peak_luminance[r][c] = static_cast<uint8_t>(3 * r + c + 1);
  // Window 1 keeps a count of 0 between two windows that have entries, so an empty list in the
  // middle is covered as well.
  m.num_distribution_maxrgb_percentiles[0] = 2;
  m.distribution_maxrgb_percentages[0][0] = 1;
  m.distribution_maxrgb_percentiles[0][0] = 11;
  m.distribution_maxrgb_percentages[0][1] = 99;
  m.distribution_maxrgb_percentiles[0][1] = 131071;
  m.num_distribution_maxrgb_percentiles[2] = 1;
  m.distribution_maxrgb_percentages[2][0] = 50;
  m.distribution_maxrgb_percentiles[2][0] = 2222;
  m.mastering_display_actual_peak_luminance_flag = 1;
  m.num_rows_mastering_display_actual_peak_luminance = 1;
  m.num_cols_mastering_display_actual_peak_luminance = 2;
  m.mastering_display_actual_peak_luminance[0][0] = 14;
  m.mastering_display_actual_peak_luminance[0][1] = 15;
  // The flags differ by window: 0 has tone mapping only, 1 has colour saturation only, and 2 has
  // both, with no anchors.
  m.tone_mapping_flag[0] = 1;
  m.num_bezier_curve_anchors[0] = 3;
  m.bezier_curve_anchors[0][0] = 1;
  m.bezier_curve_anchors[0][1] = 512;
  m.bezier_curve_anchors[0][2] = 1023;
  m.color_saturation_mapping_flag[1] = 1;
  m.tone_mapping_flag[2] = 1;
  m.color_saturation_mapping_flag[2] = 1;

  const unsigned char payload[] = {0x01, 0xAB};
  const uint32_t n = velmora::g_metadata_print_count.load() + 1;
  std::string text;
  for (const DumpLine& line : dump(payload, 2, m)) text += line.rest;
  const std::string label = numbered(n);
  // The counter depends on how many dumps ran earlier in the process, so it is replaced before the
  // comparison. Searching again from the same position still ends, because "metadata(N)." holds no
  // number and can't match the label.
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at))
    text.replace(at, label.size(), "metadata(N).");

  velmora_test::expect_golden_text("metadata_dump/three_windows.txt", text);
}

// A record not made by the decoder, every byte 0xFF: 255 windows, list
// counts and matrix sizes. Every walk stops at the record's arrays; the
// counts are shown as stored.
TEST(MetadataLogDump, WalksStayInsideTheRecord) {
  LogLevel level(2);
  auto m = std::make_unique<HDR10PlusParsedMetaData>();
  // Makes every flag non-zero, every 8-bit count 255 and every 32-bit value print as -1, far
  // beyond what the arrays hold.
  std::memset(m.get(), 0xFF, sizeof *m);
  // Each window's 36 statistics lines are three maxscl, the average, the percentile count, 15
  // percentages, 15 percentiles and the bright fraction. Its 21 tone-mapping lines are two flags,
  // two knee coordinates, the anchor count, 15 anchors and the weight. Geometry covers windows 1
  // and 2 only. The total is 1458.
  const auto lines = dump(nullptr, 0, *m);
  // L1, L3, 6 header lines, 2 x 11 geometry, L21, L22, two matrices of
  // 2 + 625, 3 x 36 statistics, L32 and 3 x 21 tone-mapping lines.
  EXPECT_EQ(lines.size(), 2u + 6u + 22u + 2u + 627u + 108u + 1u + 627u + 63u);

  // Matches an index at the end of a label, either "(2)" or "(2,14)"; group 3 is set only for the
  // second form.
  static const std::regex index("\\(([0-9]+)(,([0-9]+))?\\)$");
  std::set<std::string> seen;
  for (const DumpLine& line : lines) {
    const auto f = field(line.rest);
    if (f.first.empty()) continue;
    seen.insert(f.first);
    std::smatch match;
    if (!std::regex_search(f.first, match, index)) continue;
    const int first = std::stoi(match[1]);
    // The opening bracket separates matrix entries from the flag and size labels, which contain
    // the same words but have no index. Matrices are bounded by 25 in both directions, while other
    // labels start with a window index below 3.
    const bool matrix = f.first.find("peak_luminance(") != std::string::npos;
    EXPECT_LT(first, matrix ? 25 : 3) << f.first;
    if (match[3].matched) {
      EXPECT_LT(std::stoi(match[3]), matrix ? 25 : 15) << f.first;
    }
  }
  // The bounds above would also hold if the loops stopped early, so the last matrix entry, anchor
  // and window are required to appear.
  EXPECT_TRUE(seen.count("targeted_system_display_actual_peak_luminance(24,24)"));
  EXPECT_TRUE(seen.count("bezier_curve_anchors(2,14)"));
  EXPECT_TRUE(seen.count("window_upper_left_corner_x(2)"));

  // Read after the dump, so the counter already holds this dump's number and needs no + 1.
  const std::string n = numbered(velmora::g_metadata_print_count.load());
  std::set<std::string> rest_set;
  for (const DumpLine& line : lines) rest_set.insert(line.rest);
  // The loops stop at the array sizes, but the printed count is the stored 255 and not the limited
  // one.
  EXPECT_TRUE(rest_set.count(n + "num_windows = 255;\n"));
  EXPECT_TRUE(rest_set.count(n + "num_cols_mastering_display_actual_peak_luminance = 255;\n"));
  EXPECT_TRUE(rest_set.count(n + "num_bezier_curve_anchors(1) = 255;\n"));
  EXPECT_TRUE(rest_set.count(n + "maxscl(0,0) = -1;\n")) << "32-bit codes print as signed";
}

}  // namespace
