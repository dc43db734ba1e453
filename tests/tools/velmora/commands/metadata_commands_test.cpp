// inspect, validate, export-json and encode, run as a user runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>

#include "tools/velmora/commands/run_tool.h"
#include "tools/tool_fixtures.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;

TEST(InspectCommand, SummaryOfAStream) {
  const ToolRun run = run_tool({"inspect", stream_path("dhdr10-opt.hevc")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, ": HEVC Annex B stream\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "  frames          30 (presentation order)\n")) << run.out;
  // The two numbers add up to the 30 frames: 12 carry a payload of their own and 18 show one that
  // came before in decoding order.
  EXPECT_TRUE(contains(run.out, "  payloads        12 HDR10+, 18 frames keep an earlier one\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "  scenes          6\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "  profile         A (no Bezier curve)\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "  peak (maxscl)   0.1 cd/m2 (frame 0) to 0.6 cd/m2 (frame 25)\n")) << run.out;

  const ToolRun single = run_tool({"inspect", stream_path("single-frame.hevc")});
  EXPECT_TRUE(contains(single.out, "  profile         B (Bezier curve in 1 of 1 frame)\n")) << single.out;
  EXPECT_TRUE(contains(single.out, "  target display  400 cd/m2\n")) << single.out;
}

// One frame is read as JSON and as a table, then a whole stream in each form, to show that frame,
// scene and payload numbers hold in both.
TEST(InspectCommand, OneFrameAsJsonAndAsATable) {
  const ToolRun json = run_tool({"inspect", stream_path("dhdr10-opt.hevc"), "--frame", "7", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json frame = nlohmann::json::parse(json.out);
  EXPECT_EQ(frame["frame"], 7);
  EXPECT_EQ(frame["scene"], 1);
  EXPECT_EQ(frame["carried"], true);
  EXPECT_EQ(frame["decode_status"], 0);
  EXPECT_EQ(frame["metadata"]["maxscl"][0], nlohmann::json({2, 0, 0}));
  EXPECT_EQ(frame["metadata"]["distribution_maxrgb_percentages"][0].size(), 15u);
  // An absent peak luminance table is an empty array, not null and not a missing key, so a script
  // can loop over it without a test.
  EXPECT_EQ(frame["metadata"]["mastering_display_actual_peak_luminance"], nlohmann::json::array());

  const ToolRun table = run_tool({"inspect", stream_path("single-frame.hevc"), "--frame", "0"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_TRUE(contains(table.out, "frame 0 (scene 0, payload 0)\n")) << table.out;
  // Values start at column 58: "  knee_point_x[0]" is 17 characters, and 41 blanks follow. The
  // anchors row is 2 + 23 characters and 33 blanks; its indent is left out of the text searched
  // for.
  EXPECT_TRUE(contains(table.out, "  knee_point_x[0]" + std::string(41, ' ') + "164\n")) << table.out;
  EXPECT_TRUE(contains(table.out, "bezier_curve_anchors[0]" + std::string(33, ' ') + "143 298 447 592 731 864 891 917 938\n"))
      << table.out;

  const ToolRun all = run_tool({"inspect", stream_path("regular.mkv"), "--format", "json"});
  ASSERT_EQ(all.status, 0);
  // Without --frame the JSON is an array with one entry for each of the 259 frames.
  EXPECT_EQ(nlohmann::json::parse(all.out).size(), 259u);

  // Frames 5 to 7 come before frame 8 but are decoded after it and keep its
  // payload: read frame by frame, they still name it.
  const ToolRun carried = run_tool({"inspect", stream_path("dhdr10-opt.hevc"), "--format", "table"});
  ASSERT_EQ(carried.status, 0) << carried.err;
  // The line end is part of each expected text. For frame 8 it matters most: it carries its own
  // payload, so nothing may follow "payload 1".
  for (const char* line : {"frame 5 (scene 1, payload 1, carried from frame 8)\n",
                           "frame 7 (scene 1, payload 1, carried from frame 8)\n", "frame 8 (scene 1, payload 1)\n"})
    EXPECT_TRUE(contains(carried.out, line)) << line;
}

TEST(ValidateCommand, VerdictsWarningsAndExitStatus) {
  const ToolRun good = run_tool({"validate", stream_path("regular.hevc")});
  EXPECT_EQ(good.status, 0) << good.out;
  // The whole output is compared, so a single warning line for this stream would fail the test.
  EXPECT_EQ(good.out, stream_path("regular.hevc") + ": 259 payloads in 259 frames: 259 pass, 0 fail\n");

  // No distribution entries: a warning, which fails only with --strict.
  const std::string bare = "b5003c0001040140001f430d40c35030d409c4000000";
  const ToolRun warned = run_tool({"validate", "--hex", bare});
  EXPECT_EQ(warned.status, 0);
  EXPECT_TRUE(contains(warned.out, "frame 0 (payload 0): warning: distribution_maxrgb_percentages[0] none: not a layout in use"))
      << warned.out;
  // The same payload and the same warning, but --strict turns the exit status from 0 to 1.
  EXPECT_EQ(run_tool({"validate", "--strict", "--hex", bare}).status, 1);

  // The first case drops the last of the payload's 22 bytes, leaving 42 digits. The second keeps
  // the length and changes the third byte from 3c to 3b, so the header is refused before any
  // decoding problem can arise.
  struct Case {
    std::string hex;
    std::string error;
  } failing[] = {
      {bare.substr(0, 42), "error: decoder status -22: the payload ends before the metadata does"},
      {"b5003b" + bare.substr(6), "error: the library's validity test rejects it: not an HDR10+ T.35 header"},
  };
  for (const Case& c : failing) {
    const ToolRun run = run_tool({"validate", "--hex", c.hex});
    EXPECT_EQ(run.status, 1) << c.hex;
    EXPECT_TRUE(contains(run.out, c.error)) << run.out;
    EXPECT_FALSE(contains(run.out, "validData = ")) << "the library's own line leaked: " << run.out;
  }
  // An input that reads well but has no payload fails validation: there is nothing to pass, and a
  // script must not take that for success.
  const ToolRun none = run_tool({"validate", stream_path("sei-double-3byte-case.hevc")});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(contains(none.out, "no HDR10+ payload found")) << none.out;
}

// The stream's JSON, as other HDR10+ tools publish it, comes back from the
// stream itself; only ToolInfo differs.
TEST(ExportJsonCommand, StreamsGiveTheirPublishedJson) {
  const std::pair<const char*, const char*> pairs[] = {{"regular.hevc", "regular_metadata.json"},
                                                       {"regular.mkv", "regular_metadata.json"},
                                                       {"dhdr10-opt.hevc", "metadata-dhdr10-opt.json"},
                                                       {"single-frame.hevc", "single-frame-metadata.json"}};
  for (const auto& [stream, json] : pairs) {
    const ToolRun run = run_tool({"export-json", stream_path(stream)});
    ASSERT_EQ(run.status, 0) << run.err;
    // Both sides are parsed first, so spacing and key order do not matter, while every value and
    // every array's order do.
    nlohmann::json ours = nlohmann::json::parse(run.out), theirs = nlohmann::json::parse(read_file(stream_path(json)));
    // The version check below cuts as many characters from the --version line as "velmora ", the
    // version and a comma take up: 8 + 1 = 9 beyond the version's own length.
    EXPECT_EQ(ours["ToolInfo"]["Tool"], "velmora");
    // The version --version names, not a stand-in.
    EXPECT_EQ("velmora " + ours["ToolInfo"]["Version"].get<std::string>() + ",",
              run_tool({"--version"}).out.substr(0, ours["ToolInfo"]["Version"].get<std::string>().size() + 9));
    // Erased after the tool name and version are checked, since those checks read it.
    ours.erase("ToolInfo");
    theirs.erase("ToolInfo");
    EXPECT_EQ(ours, theirs) << stream;
  }
}

TEST(ExportJsonCommand, WrittenFileReadsBackAndAFailureLeavesTheOldFile) {
  ScratchDir dir;
  const std::string out = (dir.path() / "meta.json").string();
  ASSERT_EQ(run_tool({"export-json", stream_path("ToS-s55.h265"), "-o", out}).status, 0);
  const ToolRun back = run_tool({"export-json", out});
  ASSERT_EQ(back.status, 0);
  // Exporting an exported file must give the same bytes, so the format is a fixed point of its own
  // reader and writer, ToolInfo included.
  EXPECT_EQ(back.out, read_file(out));

  std::vector<uint8_t> lying = file_bytes(stream_path("single-frame.hevc"));
  // The byte becomes a size the unit cannot hold: the error reports 200 bytes claimed with 64
  // left, in the unit at 2828, three bytes before the changed one. A new fixture would need a new
  // position and new numbers in the message.
  lying[2831] = 200;
  const std::string bad = (dir.path() / "lying.hevc").string();
  write_bytes(bad, lying);
  const std::string before = read_file(out);
  // --strict-input makes the damaged unit an error that ends the run, and -o names the good file
  // from above, so a write begun too early would show in the comparison below.
  const ToolRun failed = run_tool({"export-json", "--strict-input", bad, "-o", out});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "velmora: " + bad +
                            ": NAL unit at byte 2828: SEI message 1: payload size 200 exceeds the 64 bytes left in the NAL unit\n");
  EXPECT_EQ(read_file(out), before);
  // The two entries are meta.json and lying.hevc; a temporary left behind by the failed run would
  // be a third.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);  // no stray temporary
}

TEST(EncodeCommand, JsonToHexAndBinaryPayloads) {
  const ToolRun hex = run_tool({"encode", stream_path("single-frame-metadata.json")});
  ASSERT_EQ(hex.status, 0) << hex.err;
  // Compared whole, final line end included, because the recorded file has the same shape as the
  // command's output.
  EXPECT_EQ(hex.out, read_file(stream_path("single-frame.t35.hex")));

  // One line per frame in presentation order: the stream's payloads as shown.
  const ToolRun all = run_tool({"encode", stream_path("metadata-dhdr10-opt.json")});
  const ToolRun frame9 = run_tool({"encode", stream_path("metadata-dhdr10-opt.json"), "--frame", "9"});
  // Each payload ends its own line, so counting line ends counts frames: 30, with payloads
  // repeated where frames share one.
  ASSERT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 30);
  const std::string recorded = read_file(stream_path("dhdr10-opt.t35.hex"));
  // The recording holds distinct payloads and not one line a frame, so frame 9 is searched for
  // instead of being looked up by line number.
  EXPECT_TRUE(contains(recorded, frame9.out)) << frame9.out;

  ScratchDir dir;
  const std::string payloads = (dir.path() / "payloads").string();
  ASSERT_EQ(run_tool({"encode", stream_path("metadata-dhdr10-opt.json"), "--binary", "-o", payloads + "/"}).status, 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(payloads), {}), 30);
  // The binary file holds the raw bytes of what the hex form prints. Turned back to hex, with the
  // line end that a text line has, it must equal the --frame 9 output.
  EXPECT_EQ(hex_string(file_bytes(payloads + "/frame_000009.t35")) + "\n", frame9.out);

  // A wrong kind of input is named for what it was found to be, so the user learns which file was
  // given and not merely that parsing failed.
  const ToolRun not_json = run_tool({"encode", stream_path("regular.hevc")});
  EXPECT_EQ(not_json.status, 1);
  EXPECT_TRUE(contains(not_json.err, "is an HEVC Annex B stream, not HDR10+ JSON")) << not_json.err;
  // Read no further than its first frame, a container is still named in full.
  const ToolRun container = run_tool({"encode", stream_path("regular.mkv")});
  EXPECT_EQ(container.status, 1);
  EXPECT_TRUE(contains(container.err, "is a matroska,webm container, HEVC, not HDR10+ JSON")) << container.err;
}

// Hex text holds one payload a line, as encode writes it: read back, every
// line is a frame; a bad line is named; a payload longer than a host block
// is refused for its length.
TEST(EncodeCommand, HexLinesReadBackAsOnePayloadEach) {
  ScratchDir dir;
  const std::string hex = (dir.path() / "all.t35.hex").string();
  ASSERT_EQ(run_tool({"encode", stream_path("metadata-dhdr10-opt.json"), "-o", hex}).status, 0);
  const ToolRun valid = run_tool({"validate", hex});
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  // The lines were written one a frame, repeats included, so reading them back gives 30 frames
  // although the stream has 12 distinct payloads.
  EXPECT_TRUE(contains(valid.out, "30 payloads in 30 frames: 30 pass, 0 fail")) << valid.out;
  // The recorded fixture of the stream's distinct payloads, one a line.
  EXPECT_TRUE(contains(run_tool({"inspect", stream_path("dhdr10-opt.t35.hex")}).out, "frames          12"));

  const std::string first_line = read_file(hex).substr(0, read_file(hex).find('\n'));
  const std::string bad = (dir.path() / "bad.hex").string();
  const std::string bad_text = first_line + "\n\n" + first_line + "zz\n";
  write_bytes(bad, std::vector<uint8_t>(bad_text.begin(), bad_text.end()));
  // --kind hex settles how the file is read, so the complaint has to be about its digits and not
  // about an unknown format.
  const ToolRun refused = run_tool({"inspect", "--kind", "hex", bad});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, "as hex text: line 3, character ")) << refused.err;

  const std::string longer = (dir.path() / "long.hex").string();
  // The added zeros alone make 1100 bytes, over the limit of 1025 whatever the length of the first
  // line. They are valid digits, so the length is the one thing to refuse.
  const std::string long_line = first_line + std::string(2 * 1100, '0') + "\n";
  write_bytes(longer, std::vector<uint8_t>(long_line.begin(), long_line.end()));
  const ToolRun too_long = run_tool({"lut", longer, "--peak", "100", "-o", (dir.path() / "x.txt").string()});
  EXPECT_EQ(too_long.status, 1);
  EXPECT_TRUE(contains(too_long.err, "bytes exceed the 1025 a host block holds")) << too_long.err;
}

// Counts in the summary and the closing lines: one is singular, and an
// input without metadata has no scenes, as one without frames has none.
TEST(InspectCommand, CountsOfOneAndOfNone) {
  ScratchDir dir;
  const std::string json = (dir.path() / "one.json").string();
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } const cases[] = {
      {{"inspect", tool_fixture_path("eight_bit.h265")}, "1 frame without metadata\n  scenes          0\n", ""},
      {{"inspect", stream_path("single-frame.hevc")}, "  scenes          1\n", ""},
      {{"export-json", stream_path("single-frame.hevc"), "-o", json}, "", "velmora: wrote 1 frame to " + json + "\n"},
  };
  for (const Case& c : cases) {
    // In each case the second argument is the input file, which names the failing case in the
    // output.
    SCOPED_TRACE(c.args[1]);
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, c.out)) << run.out;
    EXPECT_TRUE(contains(run.err, c.err)) << run.err;
  }
  // inspect can describe a stream without metadata and exits with 0, but export-json has nothing
  // to write and fails. The message says "its frame" because there is just one.
  const ToolRun none = run_tool({"export-json", tool_fixture_path("eight_bit.h265")});
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(contains(none.err, "eight_bit.h265: no HDR10+ metadata in its frame\n")) << none.err;
}

// The choices a help text shows after `option TEXT:{`, split at commas.
std::vector<std::string> shown_choices(const std::string& help, const std::string& option) {
  // For a help line such as "--format TEXT:{text,cube,clf}" the result is text, cube and clf: the
  // search finds the option, then the text between the braces is split.
  const size_t at = help.find(option + " TEXT:{");
  // An option that shows no choices gives an empty list, which the caller's check for three
  // choices turns into a failure.
  if (at == std::string::npos) return {};
  const size_t from = help.find('{', at) + 1;
  std::vector<std::string> choices;
  std::istringstream list(help.substr(from, help.find('}', from) - from));
  for (std::string c; std::getline(list, c, ',');) choices.push_back(c);
  return choices;
}

// What the help texts offer is what the options take: lut's --encode and
// --format show their choices and take each; plot curve's peaks are the
// range it enforces; encode offers no --hex or --kind, which it refused.
TEST(Cli, HelpTextsOfferWhatTheOptionsTake) {
  ScratchDir dir;
  const std::string one = stream_path("single-frame.hevc");
  const std::string lut_help = run_tool({"lut", "--help"}).out;
  for (const char* option : {"--encode", "--format"}) {
    SCOPED_TRACE(option);
    const std::vector<std::string> choices = shown_choices(lut_help, option);
    EXPECT_EQ(choices.size(), 3u) << lut_help;
    for (const std::string& c : choices) {
      // Each choice read from the help is given to the command itself, so a help text that offers
      // more than the option takes fails here. A grid of 2 keeps the runs short.
      const ToolRun run = run_tool({"lut", one, "--peak", "100", "--grid", "2", option, c, "-o",
                                    (dir.path() / ("x." + c)).string()});
      EXPECT_EQ(run.status, 0) << c << ": " << run.err;
    }
    // The other direction: a word that is not among the choices must be refused as a usage error.
    EXPECT_EQ(run_tool({"lut", one, "--peak", "100", option, "bogus", "-o", (dir.path() / "y.txt").string()}).status, 2);
  }

  const std::string curve_help = run_tool({"plot", "curve", "--help"}).out;
  const size_t range = curve_help.find("each from ");
  // The position is added to a pointer below, so going on with npos would read outside the help
  // text.
  ASSERT_NE(range, std::string::npos) << curve_help;
  double lowest = 0, highest = 0;
  // The limits are read out of the help text and not repeated here, so the cases follow the range
  // if it changes.
  ASSERT_EQ(std::sscanf(curve_help.c_str() + range, "each from %lf to %lf", &lowest, &highest), 2);
  struct Peak {
    double peak;
    int status;
  } const peaks[] = {{lowest, 0}, {highest, 0}, {lowest * 0.9, 2}, {highest + 1, 2}};
  // Both ends of the range must be taken, and values just outside refused. For a range from 1 to
  // 10000 the four peaks would be 1, 10000, 0.9 and 10001.
  for (const Peak& p : peaks) {
    const ToolRun run = run_tool({"plot", "curve", one, "--peak", std::to_string(p.peak), "-o",
                                  (dir.path() / "c.svg").string()});
    EXPECT_EQ(run.status, p.status) << p.peak << ": " << run.err;
  }

  const std::string encode_help = run_tool({"encode", "--help"}).out;
  EXPECT_FALSE(contains(encode_help, "--hex")) << encode_help;
  EXPECT_FALSE(contains(encode_help, "--kind")) << encode_help;
  EXPECT_EQ(run_tool({"encode", "--hex", "b5003c"}).status, 2);
  EXPECT_EQ(run_tool({"encode", "--kind", "json", stream_path("single-frame-metadata.json")}).status, 2);
  // The same file without --kind succeeds, which shows that the option and not the input caused
  // the status 2 just above.
  EXPECT_EQ(run_tool({"encode", stream_path("single-frame-metadata.json")}).status, 0);
  const ToolRun no_input = run_tool({"encode"});
  EXPECT_EQ(no_input.status, 2);
  // The message for a missing input must not advise --hex here, although the reading commands do,
  // because encode does not take it.
  EXPECT_FALSE(contains(no_input.err, "--hex")) << no_input.err;
}

// The table of commands (in the README, or a page of docs/ once it moves)
// names every option of each command's help, but the input options every
// reading command shares (docs/tool.md tells them once) and -o.
TEST(Cli, TheCommandTableNamesEveryOption) {
  std::map<std::string, std::string> synopses;  // command -> its rows' first cells
  const std::string top = test_data_dir() + "/../..";
  std::vector<std::string> pages = {top + "/README.md"};
  // The iterator does not go into subdirectories, so a table of commands has to stand in the
  // README or directly in docs.
  for (const auto& e : fs::directory_iterator(top + "/docs"))
    if (e.path().extension() == ".md") pages.push_back(e.path().string());
  // A row like "| `velmora plot curve INPUT --peak N` |" gives "plot curve" as the first group and
  // " INPUT --peak N" as the third. The hyphen in the character class also lets --version match as
  // a command.
  const std::regex row(R"(^\| `velmora ((plot )?[a-z-]+)(.*?)` \|)");
  for (const std::string& page : pages) {
    std::istringstream lines(read_file(page));
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      // A command may have several rows, so their cells are joined. The added blank ends the last
      // option of a cell, which the check below needs to see a whole name.
      if (std::regex_search(line, m, row)) synopses[m[1].str()] += m[3].str() + " ";
    }
  }
  // With no rows found, the loop below would check nothing and pass. The lower bound catches a
  // moved table or a changed row layout.
  ASSERT_GE(synopses.size(), 14u);
  // An option's names stand together at the start of its help line
  // ("--decode-order,--skip-reorder"): the table names one of them.
  const std::regex option_line(R"(^  (-[a-z],)?(--[a-z][a-z0-9-]*(,--[a-z][a-z0-9-]*)*))");
  const std::regex option(R"(--[a-z][a-z0-9-]*)");
  // One of these names excuses a whole help line. --output stands for -o, whose short form the
  // pattern keeps out of the list of names.
  const std::set<std::string> shared = {"--help", "--output", "--hex", "--kind", "--strict-input"};
  for (const auto& [command, synopsis] : synopses) {
    // --version has a row in the table but is an option of the program, with no help text of its
    // own to compare.
    if (command == "--version") continue;
    std::vector<std::string> args;
    std::istringstream words(command);
    // "plot curve" is one key in the map but two arguments on the command line, so it is split at
    // the blank.
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back("--help");
    std::istringstream help(run_tool(args).out);
    for (std::string line; std::getline(help, line);) {
      std::smatch m;
      // Headings, positional arguments and wrapped descriptions do not start with two blanks and
      // an option name, and are passed over.
      if (!std::regex_search(line, m, option_line)) continue;
      const std::string names = m[2].str();
      bool named = false, skipped = false;
      for (std::sregex_iterator it(names.begin(), names.end(), option), end; it != end; ++it) {
        const std::string name = it->str();
        skipped = skipped || shared.count(name) > 0;
        // The character after the name is part of the search, so "--peak" is not taken as named by
        // a row that has just a longer name such as "--peaks".
        named = named || contains(synopsis, name + " ") || contains(synopsis, name + "]") ||
                contains(synopsis, name + "`");
      }
      EXPECT_TRUE(named || skipped) << command << " " << names;
    }
  }
}

TEST(Cli, UsageAndInputErrorsExitNonZeroWithAClearMessage) {
  // Status 1 is for an input that cannot be read or has no such frame, 2 for arguments that are
  // wrong in themselves. Frames count from 0, so a stream of 259 ends at 258 and --frame 259 is
  // the first to be refused.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{}, 2, "A subcommand is required"},
      {{"inspect", "--kind", "mpeg2", stream_path("regular.hevc")}, 2, "--kind"},
      {{"inspect", "/nonexistent/x.hevc"}, 1, "velmora: /nonexistent/x.hevc: cannot read: No such file or directory\n"},
      {{"inspect", "--hex", "b5zz"}, 1, "velmora: bad hex payload: character 3: 'z' is not a hex digit\n"},
      {{"inspect", stream_path("regular.hevc"), "--frame", "259"}, 1, "no frame 259 (259 frames)"},
      {{"inspect", stream_path("single-frame.hevc"), "--frame", "5"}, 1, "no frame 5 (1 frame)\n"},
      {{"lut", stream_path("single-frame.hevc"), "--frame", "5", "--peak", "100", "-o", "x.txt"}, 1,
       "no frame 5 (1 frame)\n"},
      {{"inspect"}, 2, "velmora: no input: give a file or --hex\n"},
      {{"lut", stream_path("regular.hevc"), "--frame", "1", "--per-scene", "--peak", "1000", "-o", "x.txt"}, 2,
       "--per-scene writes a directory: leave out --frame"},
      {{"inspect", "--kind", "ivf", stream_path("regular.hevc")}, 1, "byte 0: not an IVF file"},
      // Options that do not fit together, or are no values of theirs, are
      // usage errors.
      {{"inspect", stream_path("regular.hevc"), "--frame", "-1"}, 2, "a frame is a whole number from 0, not -1"},
      {{"lut", stream_path("regular.hevc"), "--frame", "1x", "--peak", "100", "-o", "x.txt"}, 2,
       "a frame is a whole number from 0, not 1x"},
      {{"lut", stream_path("regular.hevc"), "--peak", "100", "--encode", "bogus", "-o", "x.txt"}, 2,
       "--encode bogus: the encodings are srgb, pq and linear"},
      {{"lut", stream_path("regular.hevc"), "--peak", "100", "--format", "png", "-o", "x.txt"}, 2,
       "--format png: the formats are text, cube and clf"},
      {{"lut", stream_path("regular.hevc"), "--peak", "100", "--uniform", "9", "--format", "clf", "-o", "x.clf"}, 2,
       "--uniform writes a .cube file: leave out --format clf"},
      {{"lut", stream_path("regular.hevc"), "--peak", "100", "--uniform", "1", "-o", "x.cube"}, 2,
       "a uniform table has 2 to"},
      {{"lut-error", picture_path("ToS-s01.h265"), "--peak", "100", "--map", "x.svg"}, 2,
       "--map x.svg: the map is a PNG picture; name it .png"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // The message is searched for and not compared whole, so a case may give just the part that
    // matters; those ending in a line break also fix where the message stops.
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
}

}  // namespace
