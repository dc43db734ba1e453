// --format json of validate, inspect's summary and lut-error, read as a
// script reads it, against the text the same run prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/run_tool.h"

namespace {

using namespace velmora_test;
using nlohmann::json;

// Each case runs the tool twice with the same arguments, plain and with --format json added, and
// the text run supplies the expected values. No counts are written down here, so a changed fixture
// changes both sides together.
TEST(JsonOutput, ValidateGivesEachFindingTheCountsAndTheVerdictAsTheTextDoes) {
  struct Case {
    std::vector<std::string> args;
  } const cases[] = {
      {{stream_path("ToS-s10.h265")}},                // warnings on every payload
      {{stream_path("ToS-s10.h265"), "--strict"}},    // the same, failing
      {{stream_path("regular.hevc")}},                // clean
      {{stream_path("invalid-null-byte-seq.hevc")}},  // damaged units
      {{tool_fixture_path("eight_bit.h265")}},        // no payload at all
  };
  // The optional s lets "1 payload in 1 frame" match as well as the plurals. The four groups are
  // payloads, frames, passes and failures, read back by number below.
  const std::regex summary(R"((\d+) payloads? in (\d+) frames?: (\d+) pass, (\d+) fail)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::vector<std::string> args = {"validate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun text = run_tool(args);
    args.insert(args.end(), {"--format", "json"});
    const ToolRun as_json = run_tool(args);
    EXPECT_EQ(as_json.status, text.status);
    const json j = json::parse(as_json.out);

    // Each finding is a line of the text, in the same order.
    std::vector<std::string> findings;
    // A text line counts as a finding when it holds ": error: " or ": warning: ". The "frames come
    // before" line is left out, so the JSON list must not count it either.
    for (const std::string& line : lines_of(text.out))
      if ((contains(line, ": error: ") || contains(line, ": warning: ")) && !contains(line, "frames come before"))
        findings.push_back(line);
    // The sizes have to agree before the loop runs: j is const, and indexing a const json array
    // past its end is undefined rather than a null value.
    ASSERT_EQ(j["findings"].size(), findings.size());
    for (size_t i = 0; i < findings.size(); ++i) {
      const json& f = j["findings"][i];
      // Joining where, level and message with ": " must rebuild the whole text line, so wording,
      // level and order are all compared at once.
      EXPECT_EQ(f["where"].get<std::string>() + ": " + f["level"].get<std::string>() + ": " +
                    f["message"].get<std::string>(),
                findings[i]);
      // A finding may have a null frame. When it has a number, where must start with it: rfind
      // with position 0 is a prefix test, so frame 3 asks for "frame 3" at the very start.
      if (!f["frame"].is_null()) {
        EXPECT_EQ(f["where"].get<std::string>().rfind("frame " + std::to_string(f["frame"].get<size_t>()), 0), 0u);
      }
    }

    std::smatch m;
    // The groups feed std::stoul below, which throws on a group that did not match, so the test
    // stops here and prints the text.
    ASSERT_TRUE(std::regex_search(text.out, m, summary)) << text.out;
    EXPECT_EQ(j["payloads"], std::stoul(m[1]));
    EXPECT_EQ(j["frames"], std::stoul(m[2]));
    EXPECT_EQ(j["passed"], std::stoul(m[3]));
    EXPECT_EQ(j["failed"], std::stoul(m[4]));
    // The second argument in the table is --strict wherever there is one, so the argument count
    // alone tells what the flag should be.
    EXPECT_EQ(j["strict"], c.args.size() > 1);
    EXPECT_EQ(j["verdict"], text.status == 0 ? "pass" : "fail");
    // The two sides are compared as yes or no: a count above zero if and only if the text speaks
    // of damaged units.
    EXPECT_EQ(j["damaged_units_skipped"].get<size_t>() > 0, contains(text.out, "damaged NAL unit"));
    const size_t warnings = j["warnings"];
    // One warning is looked for as " 1 warning", five as " 5 warnings". With none, the text must
    // not contain " 0 warnings", since the left side is then false.
    EXPECT_EQ(warnings > 0, contains(text.out, warnings == 1 ? " 1 warning" : " " + std::to_string(warnings) + " warnings"))
        << text.out;
  }
}

// The value of a row of inspect's text summary.
std::string summary_row(const std::string& text, const std::string& name) {
  // Labels are indented by two and values start at column 18: in "  frames          30" that is 2
  // + 6 + 10 characters. The first row whose label begins with name wins, and a row shorter than
  // 18 would make substr throw.
  for (const std::string& line : lines_of(text))
    if (line.rfind("  " + name, 0) == 0) return line.substr(18);
  return "";
}

TEST(JsonOutput, InspectsSummaryNamesItsRowsWithUnits) {
  for (const std::string& input : {stream_path("dhdr10-opt.hevc"), stream_path("single-frame.hevc"),
                                   stream_path("regular_metadata.json"), picture_path("ToS-s07.h265")}) {
    SCOPED_TRACE(input);
    const ToolRun text = run_tool({"inspect", input});
    // inspect prints its summary as text by default, but --format json alone gives the frames, so
    // the JSON run has to ask for --summary.
    const ToolRun as_json = run_tool({"inspect", input, "--summary", "--format", "json"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(as_json.status, 0) << as_json.err;
    const json j = json::parse(as_json.out);
    EXPECT_EQ(std::to_string(j["frames"].get<size_t>()) + " (presentation order)", summary_row(text.out, "frames"));
    // The row goes on after the count and "HDR10+", so just its start is compared.
    EXPECT_EQ(summary_row(text.out, "payloads").rfind(std::to_string(j["payloads"].get<size_t>()) + " HDR10+", 0), 0u);
    EXPECT_EQ(std::to_string(j["scenes"].get<size_t>()), summary_row(text.out, "scenes"));
    // The text explains the profile after its letter, as in "A (no Bezier curve)"; the JSON value
    // is the letter alone.
    EXPECT_EQ(summary_row(text.out, "profile").substr(0, 1), j["profile"].get<std::string>());
    const std::string target = summary_row(text.out, "target display");
    char unit[16] = {};
    unsigned low = 0, high = 0;
    // A range such as "100 to 400 cd/m2" fills all three conversions. "400 cd/m2" stops at the
    // literal "to" after one, and the else branch then wants both JSON ends to be 400. The width
    // of 15 leaves room for the terminator in unit.
    if (std::sscanf(target.c_str(), "%u to %u %15s", &low, &high, unit) == 3) {
      EXPECT_EQ(j["target_display_min_cd_m2"], low);
      EXPECT_EQ(j["target_display_max_cd_m2"], high);
    } else {
      ASSERT_EQ(std::sscanf(target.c_str(), "%u", &low), 1) << target;
      EXPECT_EQ(j["target_display_min_cd_m2"], low);
      EXPECT_EQ(j["target_display_max_cd_m2"], low);
    }
    const std::string peak = summary_row(text.out, "peak (maxscl)");
    char least[32], most[32];
    // The JSON figures are formatted with one decimal as the text shows them. The row starts with
    // the lowest peak and names the highest further on, hence a prefix test for one and a search
    // for the other.
    std::snprintf(least, sizeof least, "%.1f cd/m2", j["peak_maxscl_min_cd_m2"].get<double>());
    std::snprintf(most, sizeof most, "%.1f cd/m2", j["peak_maxscl_max_cd_m2"].get<double>());
    EXPECT_EQ(peak.rfind(least, 0), 0u) << peak;
    EXPECT_TRUE(contains(peak, most)) << peak;
  }
  // The per-frame JSON stays what it was: an array of frames.
  const ToolRun frames = run_tool({"inspect", stream_path("dhdr10-opt.hevc"), "--format", "json"});
  EXPECT_EQ(json::parse(frames.out).size(), 30u);
  // --summary does not go with --format table, and asking for both is a usage error.
  EXPECT_EQ(run_tool({"inspect", stream_path("dhdr10-opt.hevc"), "--summary", "--format", "table"}).status, 2);
}

TEST(JsonOutput, LutErrorGivesEveryRowOfTheTextByName) {
  const std::vector<std::string> args = {"lut-error", picture_path("ToS-s01.h265"), "--peak", "400", "--frame", "2",
                                         "--compare-uniform"};
  const ToolRun text = run_tool(args);
  std::vector<std::string> with_json = args;
  with_json.insert(with_json.end(), {"--format", "json"});
  const ToolRun as_json = run_tool(with_json);
  ASSERT_EQ(text.status, 0) << text.err;
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  const json j = json::parse(as_json.out);
  EXPECT_EQ(j["frames_measured"], 1);
  EXPECT_EQ(j["display_peak_cd_m2"], 400.0);
  EXPECT_EQ(j["grid_size"], 17);
  EXPECT_EQ(j["mode"], "standard");
  // Rows: grid (on the first of its rows), source level, points, mean, p99, max.
  const std::regex row(R"(^(library|uniform)?\s+(all|below 1 cd/m2|\d+ to \d+ cd/m2|above \d+ cd/m2)\s+(\d+)\s+([0-9.]+)\s+([0-9.]+)\s+([0-9.]+)$)");
  std::string grid;
  size_t index = 0, rows = 0;
  for (const std::string& line : lines_of(text.out)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    // Just the first row of a block carries the grid's name. It sets grid and restarts index at 0;
    // the rows after it leave the first group unmatched and keep counting in the same JSON array.
    if (m[1].matched) grid = m[1], index = 0;
    SCOPED_TRACE(line);
    const json& entry = j[grid][index++];
    EXPECT_EQ(entry["source_level"], m[2].str());
    EXPECT_EQ(entry["points"], std::stoull(m[3]));
    // The text is rounded, so the JSON figure may lie up to half a unit of the third decimal away:
    // 0.1234 in JSON agrees with 0.123 in the text.
    EXPECT_NEAR(entry["mean_delta_e_itp"].get<double>(), std::stod(m[4]), 0.0005);
    EXPECT_NEAR(entry["p99_delta_e_itp"].get<double>(), std::stod(m[5]), 0.0005);
    EXPECT_NEAR(entry["max_delta_e_itp"].get<double>(), std::stod(m[6]), 0.0005);
    ++rows;
  }
  // Each matched line used one JSON entry, so equal totals mean that neither grid has entries the
  // text lacks. The lower bound keeps two empty tables from agreeing.
  EXPECT_EQ(rows, j["library"].size() + j["uniform"].size());
  EXPECT_GT(rows, 2u);
}

}  // namespace
