// Inputs a hostile user gives: endless devices, numbers past double range,
// byte-order marks, pipes and standard input. Each ends with the frames it
// holds or a message naming the input, the kind tried and the position.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "media/t35_encoder.h"
#include "support/terminal_text.h"
#include "tools/tool_fixtures.h"
#include "velmora/metadata.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/commands/spawn_tool.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;

TEST(HostileInput, EndlessOrWrongInputsStopWithTheKindAndThePosition) {
  ScratchDir dir;
  auto put = [&dir](const std::string& name, const std::string& text) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  const std::string huge_number = put("huge.json", "{\n \"SceneInfo\": [],\n \"x\": {\"AverageRGB\": 1e400}}");
  const std::string bom_json = put("bom.json", "\xEF\xBB\xBF" + read_file(stream_path("single-frame-metadata.json")));
  const std::string bad_hex = put("bad.hex", "b5003c0z");
  // A start code, then more bytes than any NAL unit holds.
  const std::string endless_unit = put("endless.hevc", std::string("\0\0\1\x40\x01", 5) + std::string(65 << 20, 'U'));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"/dev/zero"}, 1, "velmora: /dev/zero: byte 0: cannot tell what this file holds"},
      {{"--kind", "hevc", "/dev/zero"}, 1, "velmora: /dev/zero: byte 0: no start code in the first 1 MiB: not an Annex B stream"},
      {{"--kind", "json", "/dev/zero"}, 1, "velmora: /dev/zero: byte 0: as HDR10+ JSON: expected '{', found byte 0x00"},
      {{"--kind", "t35", "/dev/zero"}, 1, "velmora: /dev/zero: byte 1048576: more than the 1 MiB read as a T.35 payload"},
      {{"--kind", "av1", "/dev/zero"}, 1, "velmora: /dev/zero: byte 0: a raw OBU stream must begin with a temporal delimiter"},
      {{"--kind", "container", "/dev/zero"}, 1, "velmora: /dev/zero: byte "},
      {{huge_number}, 1, huge_number + ": line 3, column 22: invalid JSON: number overflow parsing '1e400'"},
      {{bom_json}, 0, ""},
      {{"--kind", "hex", bad_hex}, 1, bad_hex + ": as hex text: line 1, character 8: 'z' is not a hex digit"},
      {{endless_unit}, 1, endless_unit + ": NAL unit at byte 3: more than 64 MiB without a start code: not an Annex B stream"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"inspect"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
  }
}

// What this process has read so far, in bytes (/proc/self/io's rchar).
uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A large file of zeros under a video's name: the commands that decode
// pictures stop at its start, as inject and remove do, instead of having
// libavformat search all of it for a start code. The file is sparse: 8 GiB
// that take no disk.
TEST(HostileInput, PictureCommandsStopAtTheStartOfAFileOfZeros) {
  ScratchDir dir;
  const std::string zeros = (dir.path() / "zeros.hevc").string();
  std::ofstream(zeros).close();
  fs::resize_file(zeros, uint64_t{8} << 30);
  const std::string out = (dir.path() / "out").string();
  const std::vector<std::vector<std::string>> runs = {
      {"generate", zeros, "-o", out + ".json"},
      {"fidelity", zeros, "--peak", "100"},
      {"render", zeros, "--peak", "100", "-o", out + ".mkv"},
      {"lut-error", zeros, "--peak", "100"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    const uint64_t before = bytes_read_so_far();
    const ToolRun run = run_tool(args);
    const uint64_t read = bytes_read_so_far() - before;
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, zeros + ": ")) << run.err;
    EXPECT_LT(read, uint64_t{16} << 20);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Names are echoed in messages: their control characters (an escape
// sequence, a carriage return, a C1 control in UTF-8) are shown as \xHH and
// do not reach the terminal; other text, UTF-8 and not, passes.
TEST(HostileInput, ControlCharactersInNamesAreShownNotObeyed) {
  struct Case {
    std::string name, shown;
  } const cases[] = {
      {"a\x1b[31mred\rb", "a\\x1b[31mred\\x0db"},
      {"bell\a\x7f\x01", "bell\\x07\\x7f\\x01"},
      {"c1\xc2\x9by\xc2\xa0\xc3\xa9", "c1\\xc2\\x9by\xc2\xa0\xc3\xa9"},
      {"cut\xc2", "cut\xc2"},
      {"bad\xff\xfe", "bad\xff\xfe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const ToolRun run = run_tool({"inspect", c.name});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "velmora: " + c.shown + ": cannot read")) << run.err;
    EXPECT_EQ(run.err.find_first_of(std::string("\x1b\r\a\x7f\x01", 5)), std::string::npos) << run.err;
    EXPECT_EQ(velmora_cli::terminal_text(c.name), c.shown);
  }
  // A usage error's name too, as CLI11 words it.
  const ToolRun usage = run_tool({"inspect", "--kind", "a\x1b]0;title\x07"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(contains(usage.err, "a\\x1b]0;title\\x07")) << usage.err;
}

// On a terminal standard output shows a name's control characters too (a
// report names its output); into a file the bytes stay as they are.
TEST(HostileInput, ControlCharactersReachNoTerminalOnStandardOutput) {
  ScratchDir dir;
  const std::string name = (dir.path() / "lut\x1b]0;x\x07.txt").string();
  const std::vector<std::string> args = {"lut", stream_path("single-frame.hevc"), "--peak", "100", "--grid", "2",
                                         "-o", name};
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const Spawned on_terminal = spawn_tool(args, dir.path(), ptsname(master));
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<size_t>(n));
    if (shown.find('\n') != std::string::npos) break;
  }
  close(master);
  EXPECT_EQ(on_terminal.status, 0) << on_terminal.err;
  EXPECT_TRUE(contains(shown, "lut\\x1b]0;x\\x07.txt")) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  const Spawned into_file = spawn_tool(args, dir.path());
  EXPECT_EQ(into_file.status, 0) << into_file.err;
  EXPECT_TRUE(contains(into_file.out, name)) << into_file.out;
}

// "-" is standard input, for every kind; a container through a pipe is
// read by libavformat from the bytes the tool already has, not opened again.
TEST(HostileInput, StandardInputAndPipesReadEveryKind) {
  ScratchDir dir;
  const std::string inputs[] = {stream_path("regular.hevc"), stream_path("regular.mkv"),
                                stream_path("metadata-dhdr10-opt.json"), tool_fixture_path("hdr10plus_av1.obu"),
                                tool_fixture_path("hdr10plus_av1.ivf"), tool_fixture_path("hdr10plus_av1.mp4"),
                                stream_path("single-frame.t35.hex")};
  for (const std::string& input : inputs) {
    const ToolRun from_file = run_tool({"export-json", input});
    const Spawned from_pipe = spawn_tool({"export-json", "-"}, dir.path(), "", read_file(input));
    EXPECT_EQ(from_pipe.status, from_file.status) << input << ": " << from_pipe.err;
    EXPECT_EQ(from_pipe.out, from_file.out) << input;
  }
  const Spawned named = spawn_tool({"inspect", "-"}, dir.path(), "", read_file(stream_path("regular.mkv")));
  EXPECT_EQ(named.out.substr(0, named.out.find('\n')), "standard input: matroska,webm container, HEVC");
}

// regular.hevc cut inside the SEI message of its 192nd picture, in `dir`.
std::string cut_in_an_sei_message(const ScratchDir& dir) {
  std::vector<uint8_t> bytes = file_bytes(stream_path("regular.hevc"));
  bytes.resize(22862);
  const std::string cut = (dir.path() / "cut.hevc").string();
  write_bytes(cut, bytes);
  return cut;
}

// One damaged SEI message costs its own metadata, not the file's: it is
// skipped and told (file, byte, frame), validate fails on it, and
// --strict-input refuses the file as a whole.
TEST(HostileInput, ADamagedSeiMessageIsSkippedAndTold) {
  ScratchDir dir;
  const std::string cut = cut_in_an_sei_message(dir);
  const std::string reason = "SEI message 1: payload size 49 exceeds the 8 bytes left in the NAL unit";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"inspect", cut}, 0, "frames          191 (presentation order)",
       "velmora: warning: " + cut + ": no shown frame: NAL unit at byte 22849: " + reason + "; skipped\n"},
      {{"validate", "--quiet", cut}, 1, "191 payloads in 191 frames: 191 pass, 0 fail, 1 damaged NAL unit skipped", ""},
      {{"validate", "--quiet", cut}, 1, "no shown frame: error: NAL unit at byte 22849: " + reason + " (skipped)", ""},
      {{"inspect", "--strict-input", cut}, 1, "", "velmora: " + cut + ": NAL unit at byte 22849: " + reason + "\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(contains(run.out, c.out)) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
}

// A file cut short inside its last frame, of every kind that can be cut
// and still read: the complete frames are read, one warning tells where
// the file ends, and --strict-input refuses it, as for HEVC.
TEST(HostileInput, AFileCutShortReadsItsCompleteFrames) {
  ScratchDir dir;
  struct Case {
    std::string fixture;
    size_t cut;                // bytes taken off the end
    const char* frames;        // what inspect counts of the cut file
    const char* reason;        // in the warning and the refusal
  } const cases[] = {
      {tool_fixture_path("hdr10plus_av1.ivf"), 30, "frames          3", "IVF frame size 104 exceeds the 74 bytes left"},
      {tool_fixture_path("hdr10plus_av1.obu"), 30, "frames          3", "obu_size 51 exceeds the 50 bytes left"},
      {tool_fixture_path("regular_cut_faststart.mp4"), 300, "frames          11",
       "NAL unit length 55 exceeds the 2 bytes left in the packet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::vector<uint8_t> whole = file_bytes(c.fixture);
    const std::string cut = (dir.path() / ("cut" + fs::path(c.fixture).extension().string())).string();
    write_bytes(cut, std::vector<uint8_t>(whole.begin(), whole.end() - static_cast<long>(c.cut)));
    const ToolRun read = run_tool({"inspect", cut});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(contains(read.out, c.frames)) << read.out;
    EXPECT_TRUE(contains(read.err, std::string("velmora: warning: ") + cut + ": no shown frame: ")) << read.err;
    EXPECT_TRUE(contains(read.err, c.reason)) << read.err;
    const ToolRun strict = run_tool({"inspect", "--strict-input", cut});
    EXPECT_EQ(strict.status, 1);
    EXPECT_TRUE(contains(strict.err, c.reason)) << strict.err;
  }
}

// One frame asked for is one frame read: lut and inspect stop once it is
// out, so damage later in the stream (refused whole by --strict-input)
// does not cost it, and its LUT is the one of the whole stream. (The
// window of reordering holds a frame until some frames after it have been
// read: frame 100 is out before the damage at picture 192 is reached.)
TEST(HostileInput, OneFrameIsReadUpToItsPlace) {
  ScratchDir dir;
  const std::string cut = cut_in_an_sei_message(dir);
  const std::string from_cut = (dir.path() / "cut.txt").string(), whole = (dir.path() / "whole.txt").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"lut", "--strict-input", cut, "--frame", "100", "--peak", "1000", "--grid", "5", "-o", from_cut}, 0,
       "LUT (5^3 points): " + from_cut + "\n"},
      {{"inspect", "--strict-input", cut, "--frame", "100"}, 0, "frame 100 (scene "},
      {{"inspect", "--strict-input", cut, "--frame", "100", "--format", "json"}, 0, "\"frame\": 100,"},
      {{"lut", "--strict-input", cut, "--frame", "191", "--peak", "1000", "--grid", "5", "-o", from_cut}, 1, ""},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[3] << ": " << run.err;
    EXPECT_TRUE(contains(run.out, c.out)) << run.out;
  }
  ASSERT_EQ(run_tool({"lut", stream_path("regular.hevc"), "--frame", "100", "--peak", "1000", "--grid", "5", "-o", whole})
                .status,
            0);
  ASSERT_EQ(run_tool({"lut", "--strict-input", cut, "--frame", "100", "--peak", "1000", "--grid", "5", "-o", from_cut})
                .status,
            0);
  // The same table, under a first line that names the input.
  auto table = [](const std::string& path) {
    const std::vector<uint8_t> b = file_bytes(path);
    const std::string text(b.begin(), b.end());
    return text.substr(text.find('\n'));
  };
  EXPECT_EQ(table(from_cut), table(whole));
}

// JSON entries reach the commands as they are read: a document cut half
// way still gives its early frames to a command that stops there.
TEST(HostileInput, JsonIsReadUpToTheFrameAsked) {
  ScratchDir dir;
  std::vector<uint8_t> bytes = file_bytes(stream_path("regular_metadata.json"));
  bytes.resize(bytes.size() / 2);
  const std::string cut = (dir.path() / "cut.json").string();
  write_bytes(cut, bytes);
  const ToolRun one = run_tool({"inspect", cut, "--frame", "3"});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(contains(one.out, "frame 3 (scene ")) << one.out;
  const ToolRun all = run_tool({"inspect", cut});
  EXPECT_EQ(all.status, 1);
  EXPECT_TRUE(contains(all.err, cut + ": line ")) << all.err;
}

// A stream that reorders deeper than the window (an IVF file whose
// timestamps run backwards): every frame is still shown, those that come
// too late for their place where they come, and the tool says so.
TEST(HostileInput, ReorderingDeeperThanTheWindowIsToldAndLosesNoFrame) {
  ScratchDir dir;
  const std::vector<uint8_t> source = file_bytes(tool_fixture_path("hdr10plus_av1.ivf"));
  const size_t header = source[6] | (source[7] << 8);
  std::vector<std::vector<uint8_t>> units;
  for (size_t at = header; at + 12 <= source.size();) {
    const size_t size = source[at] | (source[at + 1] << 8) | (source[at + 2] << 16) | (size_t{source[at + 3]} << 24);
    units.emplace_back(source.begin() + static_cast<long>(at + 12), source.begin() + static_cast<long>(at + 12 + size));
    at += 12 + size;
  }
  constexpr size_t kFrames = 100;
  std::vector<uint8_t> ivf(source.begin(), source.begin() + static_cast<long>(header));
  for (size_t f = 0; f < kFrames; ++f) {
    const std::vector<uint8_t>& unit = units[f % units.size()];
    const uint64_t pts = kFrames - 1 - f;
    for (int i = 0; i < 4; ++i) ivf.push_back(static_cast<uint8_t>(unit.size() >> (8 * i)));
    for (int i = 0; i < 8; ++i) ivf.push_back(static_cast<uint8_t>(pts >> (8 * i)));
    ivf.insert(ivf.end(), unit.begin(), unit.end());
  }
  const std::string path = (dir.path() / "backwards.ivf").string();
  write_bytes(path, ivf);
  const ToolRun run = run_tool({"inspect", path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "  frames          100 (presentation order)\n")) << run.out;
  EXPECT_EQ(run.err, "velmora: warning: " + path +
                         ": 35 frames come too late for their place (the stream reorders deeper than 64 frames; first "
                         "frame 1): they are shown where they come in decoding order\n");
  const ToolRun validate = run_tool({"validate", "--quiet", path});
  EXPECT_TRUE(contains(validate.err, ": 35 frames come too late for their place")) << validate.err;
}

// A payload whose header the library's validity test rejects is not
// HDR10+: lut and inspect refuse it, and go on with a warning when forced.
TEST(HostileInput, PayloadsTheValidityTestRejectsAreRefusedUnlessForced) {
  ScratchDir dir;
  const std::string lut = (dir.path() / "lut.txt").string();
  const std::string header = "(country 0xB4, provider 0x003D, oriented code 0x0002, application identifier 5; HDR10+ is "
                             "country 0xB5, provider 0x003C, oriented code 0x0001, application identifier 4)";
  const std::string payload = "b4003d000205" + std::string("40001f430d40c35030d409c4000000");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"lut", "--hex", payload, "--peak", "1000", "-o", lut}, 1,
       "velmora: hex payload: frame 0: the library's validity test rejects the payload " + header + "; --force goes on\n"},
      {{"inspect", "--hex", payload}, 1,
       "velmora: hex payload: frame 0: the library's validity test rejects the payload " + header + "; --force goes on\n"},
      {{"inspect", "--hex", payload, "--force"}, 0,
       "velmora: warning: hex payload: frame 0: the library's validity test rejects the payload " + header +
           "; going on (--force)\n"},
      // A whole stream read as one payload: refused for its length.
      {{"inspect", "--kind", "t35", stream_path("single-frame.hevc")}, 1,
       "frame 0: the payload's 3027 bytes exceed the 1025 a host block holds"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(contains(run.err, c.err)) << run.err;
  }
  EXPECT_FALSE(fs::exists(lut));
}

// A raw AV1 OBU stream of `frames` temporal units, each with `payload` in
// a metadata OBU from frame `first_with` on.
std::vector<uint8_t> av1_stream(size_t frames, size_t first_with, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  for (size_t f = 0; f < frames; ++f) {
    out.insert(out.end(), {0x12, 0x00});  // temporal delimiter
    if (f >= first_with) {
      out.insert(out.end(), {0x2A, static_cast<uint8_t>(payload.size() + 2), 0x04});  // metadata, ITU-T T.35
      out.insert(out.end(), payload.begin(), payload.end());
      out.push_back(0x80);
    }
    out.insert(out.end(), {0x32, 0x03, 0x01, 0x02, 0x03});  // a frame OBU
  }
  return out;
}

// A stream whose HDR10+ starts late is told apart from one without any;
// --skip-leading exports from the first frame with metadata, numbered from 0.
TEST(HostileInput, ExportTellsLateHdr10PlusFromNone) {
  ScratchDir dir;
  std::string hex = read_file(stream_path("single-frame.t35.hex"));
  hex.erase(hex.find_last_not_of("\n") + 1);
  const std::vector<uint8_t> payload = hex_bytes(hex);
  ASSERT_LT(payload.size(), 126u);
  const std::string late = (dir.path() / "late.obu").string(), none = (dir.path() / "none.obu").string();
  write_bytes(late, av1_stream(5, 3, payload));
  write_bytes(none, av1_stream(3, 3, payload));
  const ToolRun refused = run_tool({"export-json", late});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "velmora: " + late +
                             ": HDR10+ starts at frame 3; frames 0 to 2 have no metadata to export (--skip-leading "
                             "exports from frame 3 on)\n");
  const ToolRun skipped = run_tool({"export-json", "--skip-leading", late});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_TRUE(contains(skipped.err, "HDR10+ starts at frame 3; the JSON holds frames 3 to 4, numbered from 0"));
  const nlohmann::json json = nlohmann::json::parse(skipped.out);
  ASSERT_EQ(json["SceneInfo"].size(), 2u);
  EXPECT_EQ(json["SceneInfo"][0]["SequenceFrameIndex"], 0);
  EXPECT_EQ(json["SceneInfo"][1]["SequenceFrameIndex"], 1);
  const ToolRun empty = run_tool({"export-json", "--skip-leading", none});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "velmora: " + none + ": no HDR10+ metadata in any of its 3 frames\n");
}

// A frame with a second, different payload: the first is used, the
// second is warned of once and checked by validate, which fails on it when
// the library rejects it.
TEST(HostileInput, ASecondDifferentPayloadIsToldAndChecked) {
  ScratchDir dir;
  std::string hex = read_file(stream_path("single-frame.t35.hex"));
  hex.erase(hex.find_last_not_of("\n") + 1);
  const std::vector<uint8_t> payload = hex_bytes(hex);
  std::vector<uint8_t> broken = payload;
  broken.resize(12);  // ends before the metadata does
  std::vector<uint8_t> stream = av1_stream(1, 0, payload);
  const std::vector<uint8_t> second = av1_stream(1, 0, broken);
  // The second frame's metadata OBU joins the first temporal unit.
  stream.insert(stream.end() - 5, second.begin() + 2, second.end() - 5);
  const std::string path = (dir.path() / "two.obu").string();
  write_bytes(path, stream);
  const ToolRun inspect = run_tool({"inspect", path});
  EXPECT_EQ(inspect.status, 0) << inspect.err;
  EXPECT_TRUE(contains(inspect.err, "1 frame holds a second, different HDR10+ payload (first frame 0, byte ")) << inspect.err;
  const ToolRun validate = run_tool({"validate", "--quiet", path});
  EXPECT_EQ(validate.status, 1);
  EXPECT_TRUE(contains(validate.out, "frame 0 (another payload, at byte ")) << validate.out;
  EXPECT_TRUE(contains(validate.out, "error: decoder status -22")) << validate.out;
  EXPECT_TRUE(contains(validate.out, "1 payload in 1 frame: 1 pass, 0 fail, 1 unused payload fails")) << validate.out;
}

// What the JSON layout cannot hold is told once per field, with a count,
// however many values it takes.
TEST(HostileInput, ExportWarnsOncePerKindOfLoss) {
  ScratchDir dir;
  std::string hex = read_file(stream_path("single-frame.t35.hex"));
  hex.erase(hex.find_last_not_of("\n") + 1);
  const std::vector<uint8_t> payload = hex_bytes(hex);
  HDR10PlusParsedMetaData record;
  std::memset(&record, 0, sizeof record);
  ASSERT_EQ(decode_user_data_registered_itu_t_t35(payload.data(), static_cast<unsigned short>(payload.size()), &record), 0);
  std::vector<uint8_t> stream;
  for (unsigned f = 0; f < 40; ++f) {
    record.fraction_bright_pixels[0] = static_cast<uint16_t>(1 + f % 7);
    const std::vector<uint8_t> frame = av1_stream(1, 0, velmora_media::encode_t35_payload(record));
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  const std::string path = (dir.path() / "bright.obu").string();
  write_bytes(path, stream);
  const ToolRun run = run_tool({"export-json", path});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "velmora: warning: not in the JSON layout: fraction_bright_pixels 1: dropped (40 frames with differing "
            "values, first frame 0)\n");
}

// Truncated and bit-flipped inputs of every kind through the subcommands
// that decode them: each ends with a result or a message, never a crash or
// an escaped exception (the sanitizer build checks every access).
TEST(HostileInput, DamagedInputsThroughEveryDecodingCommand) {
  ScratchDir dir;
  std::mt19937 random(2027);
  const std::string fixtures[] = {stream_path("dhdr10-opt.hevc"),          stream_path("regular.mkv"),
                                  stream_path("metadata-dhdr10-opt.json"), tool_fixture_path("hdr10plus_av1.obu"),
                                  tool_fixture_path("hdr10plus_av1.ivf"),  tool_fixture_path("hdr10plus_av1.mkv")};
  const std::vector<std::string> commands[] = {
      {"validate"}, {"inspect", "--format", "json"}, {"export-json"}, {"lut", "--peak", "1000", "--grid", "2", "--frame", "1"}};
  const std::string path = (dir.path() / "damaged").string(), lut = (dir.path() / "lut.txt").string();
  for (const std::string& fixture : fixtures) {
    const std::vector<uint8_t> original = file_bytes(fixture);
    for (int trial = 0; trial < 16; ++trial) {
      std::vector<uint8_t> bytes = original;
      if (trial % 4 == 0) {
        bytes.resize(random() % bytes.size());
      } else {
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
          bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
      }
      write_bytes(path, bytes);
      for (std::vector<std::string> args : commands) {
        args.push_back(path);
        if (args[0] == "lut") args.insert(args.end(), {"-o", lut});
        const ToolRun run = run_tool(args);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << args[0] << " " << fixture << ": " << run.status;
        // A failure says why (validate on standard output, the rest on
        // standard error).
        if (run.status == 1) {
          EXPECT_TRUE(args[0] == "validate" || run.err.rfind("velmora: ", 0) == 0) << run.err;
        }
      }
    }
  }
  // Numbers JSON can write but a double cannot hold, in any key.
  const std::string json = read_file(stream_path("single-frame-metadata.json"));
  const size_t number = json.find("\"AverageRGB\": ") + 14;
  for (const char* value : {"1e400", "-1e400", "18446744073709551616", "-1", "1e-400", "0.5"}) {
    std::string changed = json;
    changed.replace(number, changed.find_first_of(",\n", number) - number, value);
    write_bytes(path, std::vector<uint8_t>(changed.begin(), changed.end()));
    const ToolRun run = run_tool({"validate", path});
    EXPECT_TRUE(run.status == 0 || run.status == 1) << value;
    if (run.status == 1) {
      EXPECT_TRUE(contains(run.err, "velmora: " + path + ": ")) << value << ": " << run.err;
    }
  }
}

}  // namespace
