// `velmora report`: its scene table against export-json, its findings
// against validate, its page against its JSON, and the page in a real
// browser.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/velmora/commands/external_tools.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/tool_fixtures.h"

namespace velmora_test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Runs `velmora report` in process and checks its JSON against what export-json and validate say
// about the same input, then checks the HTML page against that JSON. The helpers turn each side
// into comparable values: report_of gives the parsed JSON and page text, exported_scenes and
// validate_lines rebuild scenes and findings from the other commands, and table_rows reads cells
// back out of the HTML. Further tests cover inputs without readable pictures, long streams and
// refused arguments. The last one loads the page in Chromium through a probe page and reads the
// measured counts from the dumped DOM.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The report of `args` (input first) as JSON, and its page, both checked
// to have been written.
struct Report {
  // Stays a null value when the JSON run failed.
  Json content;
  std::string page;
};

// Without `page`, only the JSON.
Report report_of(const std::vector<std::string>& args, bool page = true) {
  // The directory goes away on return, so both outputs are read into memory before that.
  ScratchDir dir;
  const fs::path json = dir.path() / "r.json", html = dir.path() / "r.html";
  std::vector<std::string> a = {"report"};
  a.insert(a.end(), args.begin(), args.end());
  // Both runs share the same arguments and differ only in output. The JSON run passes no --format
  // and leaves the choice to the .json name.
  std::vector<std::string> as_json = a, as_html = a;
  as_json.insert(as_json.end(), {"-o", json.string()});
  as_html.insert(as_html.end(), {"-o", html.string(), "--format", "html"});
  Report r;
  const ToolRun j = run_tool(as_json);
  EXPECT_EQ(j.status, 0) << j.err;
  // Parsing is skipped after a failed run, because Json::parse would throw on missing or partial
  // text and hide the tool's own message.
  if (j.status == 0) r.content = Json::parse(read_file(json));
  if (!page) return r;
  const ToolRun h = run_tool(as_html);
  EXPECT_EQ(h.status, 0) << h.err;
  r.page = read_file(html);
  return r;
}

// A hex file of regular.hevc's first twelve payloads (scenes of 3, 3 and
// 6 frames) with damage a muxer or an editor makes: payload 1 cut short,
// 2 and 3 under a header that is not HDR10+, 7 and 8 without their
// distribution and of application version 2 (two warnings each).
fs::path damaged_hex(const ScratchDir& dir) {
  // The file has one payload per line, so a line's index is the payload number that the findings
  // later report as its frame.
  std::istringstream lines(read_file(stream_path("regular.t35.hex")));
  const std::string bare = "b5003c0001040240001f430d40c35030d409c4000000";
  std::string text, line;
  for (int i = 0; i < 12 && std::getline(lines, line); ++i) {
    // Forty hex digits are 20 bytes; an even count keeps the line valid hex, so the damage is in
    // the payload and not in the text form.
    if (i == 1) line = line.substr(0, 40);
    // Swaps the first six digits, three bytes, and keeps the rest. Giving payloads 2 and 3 the
    // same damage makes neighbours with one finding, which the report has to group.
    if (i == 2 || i == 3) line = "b5003b" + line.substr(6);
    if (i == 7 || i == 8) line = bare;
    text += line + "\n";
  }
  const fs::path path = dir.path() / "damaged.t35.hex";
  write_text(path, text);
  return path;
}

// The cells of each row of the page's table of `css_class`, their tags
// taken out.
std::vector<std::vector<std::string>> table_rows(const std::string& page, const std::string& css_class) {
  // Yields no rows when the table is absent. A row without a td, such as a header made of th
  // cells, is dropped, and a th beside a td is not counted: a summary row of one label and one
  // value has size 1.
  std::vector<std::vector<std::string>> rows;
  const size_t start = page.find("<table class=\"" + css_class + "\">");
  if (start == std::string::npos) return rows;
  const std::string table = page.substr(start, page.find("</table>", start) - start);
  // The lazy groups stop at the nearest closing tag. A dot does not match a line break, so a row
  // must stand on one line, and <tr> must carry no attributes to be found.
  static const std::regex row("<tr>(.*?)</tr>"), cell("<td[^>]*>(.*?)</td>"), tag("<[^>]*>");
  for (std::sregex_iterator r(table.begin(), table.end(), row), end; r != end; ++r) {
    // Named on purpose: the inner iterator keeps pointers into this string, and
    // std::sregex_iterator over a temporary would dangle.
    const std::string text = (*r)[1];
    std::vector<std::string> cells;
    for (std::sregex_iterator c(text.begin(), text.end(), cell); c != end; ++c)
      cells.push_back(std::regex_replace(std::string((*c)[1]), tag, ""));
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

// Formats a figure as the page is expected to show it, so the comparison is of text: 12.34 becomes
// "12.3", and a JSON null becomes "-".
std::string tenth(const Json& v) {
  if (v.is_null()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v.get<double>());
  return text;
}

// As tenth(), with two decimals, for the percentage columns.
std::string hundredth(const Json& v) {
  if (v.is_null()) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v.get<double>());
  return text;
}

// Each scene of export-json's document: its first frame, its length, the
// first frame's maxSCL and average (0.1 cd/m2 steps).
struct ExportedScene {
  size_t first = 0, frames = 0;
  std::vector<int> maxscl;
  int average = 0;
};

// Rebuilds scenes from the per-frame list by opening one whenever SceneId differs from the entry
// before. Ids 0,0,0,1,1,1 give two scenes of 3 frames. An id that came back later would open
// another scene.
std::vector<ExportedScene> exported_scenes(const std::string& input) {
  const ToolRun run = run_tool({"export-json", input});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<ExportedScene> scenes;
  if (run.status != 0) return scenes;
  // No scene is expected to have id -1, so the first entry opens one; otherwise scenes.back()
  // below would run on an empty vector.
  long last_id = -1;
  const Json doc = Json::parse(run.out);
  for (const Json& e : doc["SceneInfo"]) {
    if (e["SceneId"].get<long>() != last_id) {
      last_id = e["SceneId"].get<long>();
      ExportedScene s;
      s.first = e["SequenceFrameIndex"].get<size_t>();
      s.maxscl = e["LuminanceParameters"]["MaxScl"].get<std::vector<int>>();
      s.average = e["LuminanceParameters"]["AverageRGB"].get<int>();
      scenes.push_back(s);
    }
    ++scenes.back().frames;
  }
  return scenes;
}

int steps(const Json& cd_m2) { return static_cast<int>(std::lround(cd_m2.get<double>() * 10)); }

TEST(ReportCommand, SceneTableMatchesExportJson) {
  for (const std::string& input : {picture_path("ToS-s01.h265"), picture_path("ToS-s07.h265"),
                                   stream_path("regular_metadata.json"), stream_path("dhdr10-opt.hevc")}) {
    SCOPED_TRACE(input);
    const Report r = report_of({input}, false);
    const std::vector<ExportedScene> exported = exported_scenes(input);
    const Json& scenes = r.content["scenes"];
    // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(scenes.size(), exported.size());
    for (size_t i = 0; i < exported.size(); ++i) {
      EXPECT_EQ(scenes[i]["first_frame"].get<size_t>(), exported[i].first) << "scene " << i;
      EXPECT_EQ(scenes[i]["frames"].get<size_t>(), exported[i].frames) << "scene " << i;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(steps(scenes[i]["maxscl"][c]), exported[i].maxscl[c]) << "scene " << i;
      EXPECT_EQ(steps(scenes[i]["average_maxrgb"]), exported[i].average) << "scene " << i;
    }
  }
}

// validate's lines: (severity, message) -> the frames it names (-1 for a
// payload of no shown frame), and its closing line.
struct ValidateLines {
  // A multimap, because the same severity and message can occur at many frames and each occurrence
  // has to be counted.
  std::multimap<std::pair<std::string, std::string>, long> findings;
  std::map<std::pair<std::string, std::string>, std::string> first_where;
  std::string verdict;
};

// Parses validate's standard output. The exit status is not checked here, because inputs with
// errors are among those passed in.
ValidateLines validate_lines(const std::string& input) {
  const ToolRun run = run_tool({"validate", input});
  ValidateLines v;
  std::istringstream lines(run.out);
  static const std::regex finding("^(.*?): (error|warning): (.*)$"), frame("^frame ([0-9]+)");
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    // The closing line starts with the input's own name, and is taken out before the finding
    // pattern is tried on the rest.
    if (line.rfind(input + ": ", 0) == 0) {
      v.verdict = line;
      continue;
    }
    if (!std::regex_match(line, m, finding)) continue;
    const std::string where = m[1];
    std::smatch f;
    // In a line "frame 7: warning: X" the lazy first group stops at the first severity, so the key
    // is (warning, X) and the number 7. A message with colons of its own stays whole. A place that
    // does not begin with a frame number becomes -1.
    const long number = std::regex_search(where, f, frame) ? std::stol(f[1]) : -1;
    const auto key = std::make_pair(std::string(m[2]), std::string(m[3]));
    v.findings.emplace(key, number);
    v.first_where.emplace(key, where);
  }
  return v;
}

TEST(ReportCommand, FindingsAndVerdictMatchValidate) {
  ScratchDir dir;
  const std::string damaged = damaged_hex(dir).string();
  // regular.hevc cut inside an SEI message: a damaged part of no shown frame.
  std::vector<uint8_t> bytes = file_bytes(stream_path("regular.hevc"));
  bytes.resize(22862);
  const std::string cut = (dir.path() / "cut.hevc").string();
  write_bytes(cut, bytes);
  for (const std::string& input : {picture_path("ToS-s07.h265"), stream_path("regular_metadata.json"), damaged, cut,
                                   stream_path("invalid-null-byte-seq.hevc"), stream_path("ToS-s10.t35.hex")}) {
    SCOPED_TRACE(input);
    const Report r = report_of({input}, false);
    const ValidateLines v = validate_lines(input);
    size_t listed = 0;
    for (const Json& f : r.content["findings"]) {
      const auto key = std::make_pair(f["severity"].get<std::string>(), f["message"].get<std::string>());
      // Null maps to the same -1 that validate_lines uses, so a finding of no shown frame is
      // matched by the range -1 to -1.
      const long first = f["first_frame"].is_null() ? -1 : f["first_frame"].get<long>();
      const long last = f["last_frame"].is_null() ? -1 : f["last_frame"].get<long>();
      size_t in_range = 0;
      // Adds 1 for each validate line with this key inside the report's range. If frames 2 and 3
      // share a message, the range 2 to 3 gives 2, which must equal the grouped count.
      for (auto [it, end] = v.findings.equal_range(key); it != end; ++it) in_range += it->second >= first && it->second <= last;
      EXPECT_EQ(in_range, f["count"].get<size_t>()) << f.dump();
      listed += f["count"].get<size_t>();
    }
    // The check above goes from report to validate; the equal total makes sure that validate has
    // no finding the report left out.
    EXPECT_EQ(listed, v.findings.size());
    // The counts validate closes with.
    const Json& verdict = r.content["validation"];
    const std::string counts = std::to_string(verdict["passed"].get<size_t>()) + " pass, " +
                               std::to_string(verdict["failed"].get<size_t>()) + " fail";
    EXPECT_TRUE(contains(v.verdict, counts)) << v.verdict << " against " << counts;
    // validate exits with 0 exactly when the report's verdict is "pass".
    EXPECT_EQ(verdict["verdict"] == "pass", run_tool({"validate", input}).status == 0);
  }
  // The damaged file's findings, grouped: each payload's in a row with
  // the same finding are one line.
  const Json findings = report_of({damaged}, false).content["findings"];
  // (frames 7 and 8: a version, a record of neither profile, a layout)
  ASSERT_EQ(findings.size(), 5u) << findings.dump(1);
  // The order is by frame: payload 1 stands alone, 2 and 3 share one line, and the three warnings
  // of 7 and 8 follow, which makes 1 + 1 + 3 = 5.
  EXPECT_EQ(findings[0]["first_frame"], 1);
  EXPECT_EQ(findings[0]["message"], "decoder status -22: the payload ends before the metadata does");
  EXPECT_EQ(findings[1]["first_frame"], 2);
  EXPECT_EQ(findings[1]["last_frame"], 3);
  EXPECT_EQ(findings[1]["count"], 2);
  for (const Json& warning : {findings[2], findings[3], findings[4]}) {
    EXPECT_EQ(warning["severity"], "warning");
    EXPECT_EQ(warning["first_frame"], 7);
    EXPECT_EQ(warning["last_frame"], 8);
    EXPECT_EQ(warning["count"], 2);
  }
}

// Every figure of the page is its JSON's, formatted.
TEST(ReportCommand, PageShowsTheJsonFigures) {
  ScratchDir dir;
  // The cases vary what sets the page's shape: display modes, a list of peaks with a frame range,
  // a Matroska input, and a hex file that has no pictures.
  const std::vector<std::vector<std::string>> cases = {
      {picture_path("ToS-s07.h265"), "--mode", "both"},
      {picture_path("ToS-s01.h265"), "--peaks", "200,600", "--frames", "2-4"},
      {tool_fixture_path("hdr10plus_av1.mkv"), "--assume-pq"},  // AV1 in Matroska, three scenes
      {damaged_hex(dir).string()},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const Report r = report_of(args);
    const Json& c = r.content;
    const Json& scenes = c["scenes"];
    const auto rows = table_rows(r.page, "scenes");
    ASSERT_EQ(rows.size(), scenes.size());
    const bool pictures = c["pictures"]["shown"].get<bool>();
    // One thumbnail is expected per scene for each pair of peak and mode, so two peaks in one mode
    // would give 2 per scene.
    const size_t displays = c["displays"]["peaks"].size() * c["displays"]["modes"].size();
    for (size_t i = 0; i < rows.size(); ++i) {
      const Json& s = scenes[i];
      const auto& row = rows[i];
      // Guards the fixed indexes below, as reading past a short row would be undefined.
      ASSERT_GE(row.size(), 7u);
      EXPECT_EQ(row[0], std::to_string(s["scene"].get<size_t>()));
      EXPECT_EQ(row[1], std::to_string(s["first_frame"].get<size_t>()));
      EXPECT_EQ(row[2], std::to_string(s["frames"].get<size_t>()));
      EXPECT_EQ(row[3], tenth(s["maxscl"][0]) + ", " + tenth(s["maxscl"][1]) + ", " + tenth(s["maxscl"][2]));
      EXPECT_EQ(row[4], tenth(s["average_maxrgb"]));
      EXPECT_EQ(row[5], tenth(s["percentile_99"]));
      EXPECT_EQ(row[6], hundredth(s["largest_average_step_pq_percent"]));
      // Without pictures the row ends after the seven metadata columns, and there are no measured
      // values to compare.
      if (!pictures) {
        EXPECT_EQ(row.size(), 7u);
        continue;
      }
      const Json& m = s["measured"];
      // Five more columns come with pictures. The twelfth cell is only counted; the thumbnails
      // themselves are checked through the JSON number and the count of embedded images.
      ASSERT_EQ(row.size(), 12u);
      EXPECT_EQ(row[7], tenth(m["maxscl"][0]) + ", " + tenth(m["maxscl"][1]) + ", " + tenth(m["maxscl"][2]));
      EXPECT_EQ(row[8], tenth(m["average_maxrgb"]));
      EXPECT_EQ(row[9], tenth(m["percentile_99"]));
      EXPECT_EQ(row[10], hundredth(m["above_carried_99_percent"]) + " / " + hundredth(m["above_carried_maxscl_percent"]));
      EXPECT_EQ(s["thumbnails"].get<size_t>(), displays);
    }
    size_t jpegs = 0;
    // The increment steps off the match just found, otherwise find would return the same position
    // without end.
    for (size_t at = 0; (at = r.page.find("data:image/jpeg;base64,", at)) != std::string::npos; ++at) ++jpegs;
    EXPECT_EQ(jpegs, pictures ? scenes.size() * displays : 0);
    // The summary's rows and the findings' lines.
    const auto summary = table_rows(r.page, "summary");
    for (const auto& item : c["summary"].items()) {
      const std::string value = item.value().get<std::string>();
      // Looks only for the value, in a row whose single td holds it; the label is not compared,
      // and item.key() names a missing one in the failure message.
      const bool shown = std::any_of(summary.begin(), summary.end(),
                                     [&value](const auto& row) { return row.size() == 1 && row[0] == value; });
      EXPECT_TRUE(shown) << item.key();
    }
    const auto findings = table_rows(r.page, "findings");
    ASSERT_EQ(findings.size(), c["findings"].size());
    for (size_t i = 0; i < findings.size(); ++i) {
      // Cells 1 and 3 hold the count and the message; the other columns are not compared.
      EXPECT_EQ(findings[i][1], std::to_string(c["findings"][i]["count"].get<size_t>()));
      EXPECT_EQ(findings[i][3], c["findings"][i]["message"].get<std::string>());
    }
  }
}

// Metadata alone, or pictures that a second reading cannot reach (a FIFO),
// give the page without thumbnails or measurements, saying why.
TEST(ReportCommand, WithoutPicturesThePageSaysWhy) {
  ScratchDir dir;
  const fs::path fifo = dir.path() / "video.h265", out = dir.path() / "r.html";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string video = read_file(picture_path("ToS-s01.h265"));
  // Opening a FIFO for writing blocks until a reader opens it. The tool runs in this process on
  // the main thread, so the writer needs its own thread or both would wait for each other.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    // A pipe can accept fewer bytes than offered, so the loop goes on from where the last write
    // ended.
    for (size_t at = 0; at < video.size();) {
      const ssize_t n = write(fd, video.data() + at, video.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
  });
  const ToolRun piped = run_tool({"report", fifo.string(), "-o", out.string()});
  // Joined before the ASSERT: returning from the test with a joinable std::thread would call
  // std::terminate.
  writer.join();
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::string page = read_file(out);
  EXPECT_TRUE(contains(page, "No pictures are shown: the input is not a regular file")) << page.substr(0, 2000);
  EXPECT_FALSE(contains(page, "image/jpeg"));
  // The metadata was still read in the one pass, so the scene table is there even though no
  // picture is.
  EXPECT_EQ(table_rows(page, "scenes").size(), 1u);

  for (const std::string& input : {stream_path("ToS-s10.t35.hex"), stream_path("regular_metadata.json")}) {
    const Report r = report_of({input});
    EXPECT_FALSE(r.content["pictures"]["shown"].get<bool>());
    EXPECT_EQ(r.content["pictures"]["note"], "the input holds metadata only");
    EXPECT_TRUE(contains(r.page, "No pictures are shown: the input holds metadata only"));
    EXPECT_FALSE(contains(r.page, "image/jpeg"));
    EXPECT_TRUE(r.content["static_metadata"]["mastering_display"].is_null());
    // Standard output takes the same document.
    const ToolRun to_stdout = run_tool({"report", input, "-o", "-", "--format", "json"});
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    // Compares whole documents, so the content may not depend on where it is written.
    EXPECT_EQ(Json::parse(to_stdout.out), r.content);
  }
}

// A stream many times a chart's width: the chart's points are merged in
// powers of two, every scene keeps its row, and a step of the average
// inside a scene is measured and flagged.
TEST(ReportCommand, LongStreamsKeepEveryScene) {
  ScratchDir dir;
  Json doc = Json::parse(read_file(stream_path("regular_metadata.json")));
  const Json one = doc["SceneInfo"];
  Json all = Json::array();
  const size_t copies = 20;
  // Every copy has three scenes, so adding 3 * k keeps ids distinct: copy 1 gets 3, 4 and 5. The
  // entry's index is the size of `all` before the push, which numbers the frames from 0 without
  // gaps.
  for (size_t k = 0; k < copies; ++k)
    for (Json e : one) {
      e["SceneId"] = e["SceneId"].get<size_t>() + 3 * k;
      e["SequenceFrameIndex"] = all.size();
      // The last scene's average jumps half way through each copy.
      if (e["SceneId"].get<size_t>() % 3 == 2 && e["SceneFrameIndex"].get<size_t>() >= 100)
        e["LuminanceParameters"]["AverageRGB"] = 3000;
      all.push_back(e);
    }
  doc["SceneInfo"] = all;
  // It summarises the original scene list, which no longer matches the lengthened one.
  doc.erase("SceneInfoSummary");
  const fs::path input = dir.path() / "long.json";
  write_text(input, doc.dump());
  const Report r = report_of({input.string()});
  const Json& c = r.content;
  EXPECT_EQ(c["frames"]["count"], copies * one.size());
  // At 4 frames a point the chart would need 5180 / 4 = 1295 points, over 1200; at 8 it needs 648.
  EXPECT_EQ(c["chart"]["frames_per_point"], 8);  // 5180 frames: the first power of two to fit 1200 points
  ASSERT_EQ(c["scenes"].size(), 3 * copies);
  EXPECT_EQ(table_rows(r.page, "scenes").size(), 3 * copies);
  const size_t starts[] = {0, 3, 6};  // of each copy's scenes
  for (size_t i = 0; i < c["scenes"].size(); ++i) {
    const Json& s = c["scenes"][i];
    // With 259 frames a copy, scene 4 is the second of copy 1 and starts at 259 + 3 = 262.
    EXPECT_EQ(s["first_frame"].get<size_t>(), (i / 3) * one.size() + starts[i % 3]);
    // Only the third scene of each copy was given the jump, so exactly the indexes with remainder
    // 2 are flagged.
    EXPECT_EQ(s["average_step_flagged"].get<bool>(), i % 3 == 2) << i;
  }
  EXPECT_TRUE(contains(r.page, "<td class=\"flag\">"));
}

TEST(ReportCommand, RefusesWhatItCannotShow) {
  ScratchDir dir;
  const std::string out = (dir.path() / "r.html").string();
  // Known old content at the target: a refused run must leave it as it was.
  write_text(out, "old\n");
  // Status 2 is expected for arguments that are wrong in themselves, and 1 where the input or
  // output decides: frames 300-400 are well formed but not in the stream, and /dev/full fails each
  // write with ENOSPC.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"report", stream_path("regular.hevc"), "--peaks", "100,,400", "-o", out}, 2, "--peaks 100,,400: each display peak must be a number (one is empty)"},
      {{"report", stream_path("regular.hevc"), "--peaks", "0.5", "-o", out}, 2, "--peak"},
      {{"report", stream_path("regular.hevc"), "--frames", "9-3", "-o", out}, 2, "--frames \"9-3\""},
      {{"report", stream_path("regular.hevc"), "--frames", "300-400", "-o", out}, 1, "no frames in --frames"},
      {{"report", stream_path("regular.hevc"), "--mode", "bright", "-o", out}, 2, "--mode"},
      {{"report", (dir.path() / "missing.hevc").string(), "-o", out}, 1, "missing.hevc"},
      {{"report", stream_path("regular_metadata.json"), "-o", "/dev/full"}, 1,
       "cannot write /dev/full: No space left on device"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_EQ(read_file(out), "old\n");
    // Only r.html may be in the directory. The count would be 2 if a partly written output stayed
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "a temporary file stayed";
  }
}

// The page in Debian's Chromium: it runs no script of its own, so a page
// beside it holds it in a frame 1400 pixels wide and looks inside once it
// has loaded; host names resolve to nothing, so a request that leaves the
// file fails and still shows among the resource entries.
constexpr const char* kProbePage = R"(<!DOCTYPE html>
<html><body style="margin:0">
<iframe id="report" src="report.html" style="width:1400px;height:1000px;border:0"></iframe>
<pre id="result">not loaded</pre>
<script>
window.addEventListener('load', () => {
  const w = document.getElementById('report').contentWindow, d = w.document;
  const images = [...d.images];
  const broken = images.filter(i => !i.complete || i.naturalWidth === 0).length;
  let outside = 0;
  for (const e of d.querySelectorAll('*'))
    for (const a of ['src', 'href', 'srcset', 'poster', 'action', 'data'])
      if (e.hasAttribute(a) && !/^(data:|#)/.test(e.getAttribute(a))) ++outside;
  outside += (d.documentElement.innerHTML.match(/url\(/g) || []).length;
  const requests = w.performance.getEntriesByType('resource').filter(e => !e.name.startsWith('data:')).length;
  let wide = 0;
  for (const e of d.body.querySelectorAll('*')) if (e.getBoundingClientRect().right > 1400.5) ++wide;
  document.getElementById('result').textContent =
      `images ${images.length} broken ${broken} outside ${outside} requests ${requests} scripts ${d.scripts.length} ` +
      `width ${d.documentElement.scrollWidth} wide ${wide}`;
});
</script></body></html>
)";

// Runs headless Chromium once and returns its standard output, with its error stream dropped. The
// caller's `what` holds the action and a quoted file URL, and goes into the shell command as it
// is.
std::string chromium(const ScratchDir& dir, const std::string& what) {
  const fs::path profile = dir.path() / "profile";
  // As root Chromium needs --no-sandbox; a profile and a home of its own
  // (it keeps a certificate store there), removed with the directory; a
  // container's small /dev/shm is not used.
  const std::string home = dir.path().string();
  // Chromium treats file pages as separate origins, so without --allow-file-access-from-files the
  // probe could not look into its frame. The timeout ends a browser that hangs after 120 seconds.
  return command_output("HOME='" + home + "' XDG_CONFIG_HOME='" + home + "' XDG_CACHE_HOME='" + home +
                        "' timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage "
                        "--no-first-run --allow-file-access-from-files --host-resolver-rules='MAP * ~NOTFOUND' "
                        "--user-data-dir='" + profile.string() + "' " + what + " 2>/dev/null");
}

TEST(ReportInBrowser, ImagesDecodeNothingOverflowsNothingLeavesTheFile) {
  if (!have_program("chromium")) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    // The expected number of img elements, kept as a sum: ToS-s07 has 1 + 2 + 12 = 15, and the
    // metadata input has 3 because it gets no thumbnails.
    size_t images;  // chart, curves, thumbnails
    bool print;     // to PDF as well
  } cases[] = {
      {"ToS-s01", {picture_path("ToS-s01.h265")}, 1 + 1 + 3, false},
      {"ToS-s07", {picture_path("ToS-s07.h265"), "--mode", "both"}, 1 + 2 + 2 * 6, true},
      {"regular-metadata", {stream_path("regular_metadata.json")}, 1 + 2, false},
  };
  // Screenshots go here and outlast the test, unlike the files in the ScratchDir.
  const fs::path kept = VELMORA_REPORT_SCREENSHOTS;
  fs::create_directories(kept);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // The probe's frame loads "report.html" by a relative name, so the two files must share a
    // directory and the page must keep this name.
    const fs::path page = dir.path() / "report.html", probe = dir.path() / "probe.html";
    std::vector<std::string> args = {"report"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", page.string()});
    const ToolRun run = run_tool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    write_text(probe, kProbePage);
    const std::string dom = chromium(dir, "--dump-dom 'file://" + probe.string() + "'");
    std::smatch m;
    // The dumped DOM also holds the probe's script, whose template has ${...} in place of digits
    // and so cannot match. If the load handler never ran, the text is still "not loaded", and the
    // assertion prints the DOM.
    ASSERT_TRUE(std::regex_search(dom, m, std::regex("images ([0-9]+) broken ([0-9]+) outside ([0-9]+) requests ([0-9]+) "
                                                     "scripts ([0-9]+) width ([0-9]+) wide ([0-9]+)")))
        << dom;
    EXPECT_EQ(std::stoul(m[1]), c.images);
    EXPECT_EQ(std::stoul(m[2]), 0u) << "images that do not decode";
    EXPECT_EQ(std::stoul(m[3]), 0u) << "references outside the file";
    EXPECT_EQ(std::stoul(m[4]), 0u) << "requests";
    EXPECT_EQ(std::stoul(m[5]), 0u) << "scripts";
    // The frame is 1400 pixels wide, so a larger scrollWidth means sideways scrolling. The last
    // count finds single elements that stick out past that edge, with half a pixel allowed for
    // rounding.
    EXPECT_LE(std::stoul(m[6]), 1400u) << "page width";
    EXPECT_EQ(std::stoul(m[7]), 0u) << "elements past 1400 pixels";
    // For a person to look at.
    const fs::path shot = kept / (c.name + ".png");
    // The report is opened directly here, not through the probe, in a window of the same width.
    chromium(dir, "--window-size=1400,2400 --screenshot='" + shot.string() + "' 'file://" + page.string() + "'");
    EXPECT_TRUE(fs::exists(shot)) << shot;
    // And on paper.
    if (!c.print) continue;
    const fs::path pdf = dir.path() / "report.pdf";
    chromium(dir, "--no-pdf-header-footer --print-to-pdf='" + pdf.string() + "' 'file://" + page.string() + "'");
    // A PDF file begins with these five bytes, so this shows that printing produced a document,
    // not how it looks.
    EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
  }
}

}  // namespace
}  // namespace velmora_test
