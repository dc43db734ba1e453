// inject and remove on real streams of every format: the payloads read
// back by the tool and by FFmpeg, the decoded pictures unchanged, the
// frame-count policies, static metadata, and what failures leave behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/av1_obu.h"
#include "media/metadata_input.h"
#include "tools/tool_fixtures.h"
#include "tools/velmora/commands/external_tools.h"
#include "tools/velmora/commands/run_tool.h"
#include "tools/velmora/commands/spawn_tool.h"

namespace {

using namespace velmora_test;
namespace fs = std::filesystem;
using Payloads = std::vector<std::optional<std::vector<uint8_t>>>;

// Each frame's HDR10+ as the tool reads it (carried ones included).
Payloads frame_payloads(const std::string& path) {
  // Each frame of the timeline holds an index into one table of payloads, so frames that share an
  // entry come out here as separate copies. Comparing two results therefore compares bytes, not
  // how either file happened to share them.
  const auto in = velmora_media::read_metadata_input(path, velmora_media::InputKind::automatic, true);
  Payloads out;
  for (const auto& f : in.timeline.frames) {
    // The sentinel index must be tested before the table is read. It becomes an empty optional,
    // which keeps a frame without HDR10+ distinct from one whose payload has zero bytes.
    if (f.payload == velmora_media::kNoPayload)
      out.emplace_back();
    else
      out.emplace_back(in.timeline.payloads[f.payload]);
  }
  return out;
}

// Files left in `dir` beside the ones named.
std::vector<std::string> files_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order. Sorting lets callers compare the result with a
  // literal list, which they must write in sorted order too.
  std::sort(names.begin(), names.end());
  return names;
}

// ASSERT_EQ returns from this helper only, so the calling test goes on after a failed run. Tests
// that cannot continue without the output use ASSERT_EQ on the status themselves.
void expect_ok(const ToolRun& run, const std::string& what) { ASSERT_EQ(run.status, 0) << what << ": " << run.err; }

// remove, then inject of the stream's own export-json, into `extension`:
// the same payloads as the original's, none after remove, and the same
// pictures throughout.
void round_trip(const std::string& original, const std::string& extension, const ScratchDir& dir,
                const std::vector<std::string>& extra = {}) {
  // The trace is attached to each failure below, so that a failure in one of the many streams run
  // through this helper names the stream and the format.
  SCOPED_TRACE(original + " as " + extension);
  // The file names are fixed, so two calls sharing a ScratchDir would work over each other's
  // files. Callers give each call a directory of its own.
  const std::string json = (dir.path() / "meta.json").string();
  const std::string removed = (dir.path() / ("removed" + extension)).string();
  const std::string injected = (dir.path() / ("injected" + extension)).string();
  ToolRun run = run_tool({"export-json", original, "-o", json});
  expect_ok(run, "export-json");
  // `extra` goes to both commands, remove and inject, since both write `extension`. For raw video
  // going into a container that is where --fps comes in.
  std::vector<std::string> args = {"remove", original, "-o", removed};
  args.insert(args.end(), extra.begin(), extra.end());
  expect_ok(run_tool(args), "remove");
  args = {"inject", removed, "--metadata", json, "-o", injected};
  args.insert(args.end(), extra.begin(), extra.end());
  expect_ok(run_tool(args), "inject");

  // The original is the only reference. Optionals are compared whole, so a frame that had no
  // payload must have none after inject, and the frame counts must agree as well.
  const Payloads want = frame_payloads(original);
  EXPECT_EQ(frame_payloads(injected), want);
  for (const auto& p : frame_payloads(removed)) EXPECT_FALSE(p.has_value());
  // Only the raw HEVC formats are held to identical bytes. Container outputs are judged by their
  // payloads and pictures alone.
  if (extension == ".hevc" || extension == ".h265") {
    // remove gives back what inject read, byte for byte: a cycle adds
    // nothing (a stray zero byte a frame, once).
    const std::string again = (dir.path() / ("again" + extension)).string();
    args = {"remove", injected, "-o", again};
    args.insert(args.end(), extra.begin(), extra.end());
    expect_ok(run_tool(args), "remove again");
    // The comparison sits inside EXPECT_TRUE so that a failure prints the two sizes; EXPECT_EQ
    // would print both streams in full.
    EXPECT_TRUE(read_file(again) == read_file(removed)) << again << ": " << fs::file_size(again) << " bytes, not "
                                                        << fs::file_size(removed);
  }
  // Without FFmpeg the payload and byte checks above still count. A plain return is used because a
  // skip would mark the whole test as skipped after they have run.
  if (!have_program("ffmpeg")) return;
  const auto pictures = decoded_picture_hashes(original);
  // One hash for each frame of the timeline ties the tool's frame count to FFmpeg's. Without it,
  // equal hash lists could still come from a decoder that dropped pictures in all three files.
  EXPECT_EQ(pictures.size(), want.size());
  EXPECT_EQ(decoded_picture_hashes(removed), pictures);
  EXPECT_EQ(decoded_picture_hashes(injected), pictures);
  const std::vector<bool> probed = ffprobe_hdr10plus_frames(injected);
  // Every frame must show HDR10+ in FFmpeg, so this helper suits only streams whose HDR10+ reaches
  // every frame. A stream with gaps would fail here even if the round trip were exact.
  EXPECT_EQ(probed, std::vector<bool>(want.size(), true));
  // FFmpeg's decoder reads the same records from both, field for field.
  EXPECT_EQ(ffprobe_hdr10plus_text(injected), ffprobe_hdr10plus_text(original));
  EXPECT_EQ(ffprobe_hdr10plus_frames(removed), std::vector<bool>(want.size(), false));
}

TEST(InjectCommand, RemoveThenInjectGivesEveryHevcStreamItsPayloadsAndPicturesBack) {
  for (const std::string& name : std::vector<std::string>{"regular.hevc", "single-frame.hevc", "dhdr10-opt.hevc", "invalid-null-byte-seq.hevc", "ToS-s05.h265",
        "ToS-s10.h265", "ToS-s15.h265", "ToS-s20.h265", "ToS-s25.h265", "ToS-s30.h265", "ToS-s35.h265",
        "ToS-s40.h265", "ToS-s45.h265", "ToS-s50.h265", "ToS-s55.h265", "ToS-s60.h265"}) {
    // A fresh directory for each stream: it also goes away at the end of the iteration, so the
    // outputs of the long list never pile up.
    ScratchDir dir;
    round_trip(stream_path(name), ".hevc", dir);
  }
  for (const std::string& name : std::vector<std::string>{"ToS-s01.h265", "ToS-s07.h265"}) {
    ScratchDir dir;
    // Written as .h265, the other raw extension, which takes the same byte-for-byte branch of
    // round_trip as .hevc.
    round_trip(picture_path(name), ".h265", dir);
  }
}

TEST(InjectCommand, RemoveKeepsEveryOtherByteOfAStream) {
  // No HDR10+ in it: remove copies it whole.
  ScratchDir dir;
  const std::string out = (dir.path() / "out.hevc").string();
  expect_ok(run_tool({"remove", stream_path("sei-double-3byte-case.hevc"), "-o", out}), "remove");
  EXPECT_EQ(read_file(out), read_file(stream_path("sei-double-3byte-case.hevc")));
  // With HDR10+: the stream less exactly its HDR10+ SEI NAL units (each
  // with its three-byte start code).
  const std::string original = read_file(stream_path("regular.hevc"));
  expect_ok(run_tool({"remove", stream_path("regular.hevc"), "-o", out}), "remove");
  const std::string removed = read_file(out);
  // The expected stream is built here by a small start-code walk of the test's own, not with the
  // tool's parser. A parsing mistake in the tool can then not hide itself by appearing on both
  // sides.
  std::string expected;
  // The loop has no step of its own: `at` moves to the end of each unit at the bottom. The end of
  // a unit is the next start code or the end of the stream, so `at` grows with every pass.
  for (size_t at = 0; at < original.size();) {
    // The length is passed because the pattern holds zero bytes; built from the bare literal, the
    // string would be empty and match everywhere. A four-byte start code is found at its second
    // zero, so its first zero counts as the tail of the unit before.
    const size_t code = original.find(std::string("\0\0\1", 3), at);
    const size_t next = code == std::string::npos ? original.size() : original.find(std::string("\0\0\1", 3), code + 3);
    const size_t end = next == std::string::npos ? original.size() : next;
    // Units end exactly where the next start code begins, so this is reached only when no start
    // code exists at all. The bytes are then copied as they are.
    if (code == std::string::npos) {
      expected += original.substr(at);
      break;
    }
    // An HEVC NAL header is two bytes, with the type in bits 1 to 6 of the first. For 0x4E, 0x4E
    // >> 1 is 0x27, which is 39, a prefix SEI. The bound makes sure that a byte follows the header
    // before it is looked at.
    const bool prefix_sei = code + 5 < original.size() && ((static_cast<unsigned char>(original[code + 3]) >> 1) & 0x3F) == 39;
    // The comparison is lexicographic, so it holds for any SEI type byte of 4 or more and is only
    // a coarse filter. The six-byte HDR10+ lead decides, and it must begin before `end`, or a
    // later unit's HDR10+ would condemn this one. A search that finds nothing gives npos, which is
    // never below `end`.
    const bool hdr10plus = prefix_sei && original.compare(code + 5, 8, std::string("\x04", 1)) >= 0 &&
                           original.find(std::string("\xB5\x00\x3C\x00\x01\x04", 6), code) < end;
    // Non-empty only for bytes ahead of the first start code, since later passes begin right on
    // one.
    expected += original.substr(at, code - at);
    if (!hdr10plus) {
      // Trailing zeros of the unit stay where they were.
      expected += original.substr(code, end - code);
    } else {
      // Zeros at the end of a removed unit are not part of it: usually the last is the first byte
      // of the next unit's four-byte start code. For a unit ending in 80 00, `body_end` stops
      // after 80 and the 00 is kept.
      size_t body_end = end;
      while (body_end > code && original[body_end - 1] == 0) --body_end;
      expected += original.substr(body_end, end - body_end);
    }
    at = end;
  }
  EXPECT_EQ(removed, expected);
}

TEST(InjectCommand, ContainersKeepTheirTracksAndReadBackInFfmpegAndMkvmerge) {
  ScratchDir dir;
  // Same container in and out first, then Matroska into MP4. The separate directories keep the
  // fixed file names of round_trip apart.
  round_trip(stream_path("regular.mkv"), ".mkv", dir);
  ScratchDir to_mp4;
  round_trip(stream_path("regular.mkv"), ".mp4", to_mp4);
  // Raw Annex B into containers, timed by --fps.
  ScratchDir raw_mkv;
  round_trip(stream_path("regular.hevc"), ".mkv", raw_mkv, {"--fps", "24"});
  ScratchDir raw_mp4;
  round_trip(picture_path("ToS-s07.h265"), ".mp4", raw_mp4, {"--fps", "24"});
  // Without --fps, the rate the stream's timing information states; a
  // stream that states none is refused.
  ScratchDir timed_by_stream;
  const std::string by_stream = (timed_by_stream.path() / "v.mkv").string();
  expect_ok(run_tool({"remove", stream_path("regular.hevc"), "-o", by_stream}), "remove");
  if (have_program("ffprobe")) {
    // The container's rate must be the exact ratio from the stream, 24000/1001, not a rounded
    // 23.976.
    EXPECT_TRUE(contains(command_output("ffprobe -v error -show_streams '" + by_stream + "'"), "avg_frame_rate=24000/1001"));
  }
  const ToolRun untimed =
      run_tool({"remove", tool_fixture_path("hdr10plus_av1.obu"), "-o", (timed_by_stream.path() / "a.mkv").string()});
  // Status 1 here, not 2: the command line is well formed, and only the stream's content shows
  // that a rate is needed.
  EXPECT_EQ(untimed.status, 1);
  EXPECT_TRUE(contains(untimed.err, "the stream's timing information gives no frame rate: give --fps")) << untimed.err;
  // The skip comes this late on purpose of order: the checks above need neither program, while all
  // that follows builds its input with ffmpeg and inspects it with mkvmerge.
  if (!have_program("ffmpeg") || !have_program("mkvmerge")) GTEST_SKIP() << "ffmpeg or mkvmerge is not installed";
  // A file with audio, chapters and a title: all kept.
  ScratchDir av;
  const std::string with_audio = (av.path() / "av.mkv").string();
  const std::string chapters = (av.path() / "chapters.txt").string();
  // The stream is a temporary, closed at the end of the statement, so ffmpeg finds the text on
  // disk. With a time base of 1/1000, the one chapter runs from 0 to 5 seconds.
  std::ofstream(chapters) << ";FFMETADATA1\ntitle=Velmora test\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=5000\ntitle=One\n";
  // FFmpeg cannot time raw HEVC with B-frames itself: the video comes
  // from the tool's own raw-to-Matroska path.
  const std::string timed = (av.path() / "timed.mkv").string();
  expect_ok(run_tool({"remove", stream_path("regular.hevc"), "--fps", "24", "-o", timed}), "remove");
  // Inputs are numbered in order: 0 the timed video, 1 the sine tone, 2 the text whose title and
  // chapter are mapped in. 259 frames at 24 a second last about 10.8 seconds, so an 11-second tone
  // covers the picture to its end. The video is copied, which leaves its frames matching the raw
  // stream's metadata.
  command_output("ffmpeg -v error -i '" + timed + "' -f lavfi -i sine=d=11 -i '" + chapters +
                 "' -map 0:v -map 1:a -map_metadata 2 -map_chapters 2 -c:v copy -c:a aac '" + with_audio + "'");
  ASSERT_TRUE(fs::exists(with_audio));
  const std::string json = (av.path() / "m.json").string();
  // Exported from the raw stream, not from the Matroska file made above, so the metadata does not
  // depend on the container path under test.
  expect_ok(run_tool({"export-json", stream_path("regular.hevc"), "-o", json}), "export-json");
  for (const std::string& out_name : std::vector<std::string>{"out.mkv", "out.mp4"}) {
    const std::string out = (av.path() / out_name).string();
    expect_ok(run_tool({"inject", with_audio, "--metadata", json, "-o", out}), out_name);
    EXPECT_EQ(frame_payloads(out), frame_payloads(stream_path("regular.hevc")));
    // FFmpeg's md5 output hashes decoded samples by default, so the audio may be packed
    // differently in the two containers and still compare equal.
    auto audio = [](const std::string& path) {
      return command_output("ffmpeg -v error -i '" + path + "' -map 0:a -f md5 - 2>/dev/null");
    };
    EXPECT_EQ(audio(out), audio(with_audio)) << out_name << ": the audio";
    // Errors are thrown away in `audio`, so a failing ffmpeg yields an empty string. Two empty
    // strings would satisfy the equality above; this line rules that out.
    EXPECT_NE(audio(with_audio), "");
    const nlohmann::json info = nlohmann::json::parse(command_output("mkvmerge -J '" + out + "'"));
    // Fatal, because the next lines index both tracks.
    ASSERT_EQ(info["tracks"].size(), 2u) << info.dump();
    EXPECT_EQ(info["tracks"][0]["type"], "video");
    EXPECT_EQ(info["tracks"][1]["type"], "audio");
    EXPECT_EQ(info["container"]["recognized"], true);
    // Done once, under the MP4 pass, because the container is what rules the subtitle track out.
    // Tracks count from 0, video then audio, so the subtitle track is number 2 in the warning. The
    // run still succeeds: leaving out a track is no error.
    if (out_name == std::string("out.mp4")) {
      // A subtitle track MP4 cannot hold is left out, and said so.
      const std::string srt = (av.path() / "s.srt").string(), with_subs = (av.path() / "subs.mkv").string();
      std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:02,000\nHello\n";
      command_output("ffmpeg -v error -i '" + with_audio + "' -i '" + srt + "' -map 0 -map 1 -c copy '" + with_subs + "'");
      const ToolRun subs = run_tool({"inject", with_subs, "--metadata", json, "-o", (av.path() / "subs.mp4").string()});
      EXPECT_EQ(subs.status, 0) << subs.err;
      EXPECT_TRUE(contains(subs.err, "warning: track 2 (subrip) left out")) << subs.err;
    }
    // Title and chapters are checked for Matroska only; for MP4 the test vouches for payloads,
    // audio and tracks.
    if (out_name == std::string("out.mkv")) {
      EXPECT_EQ(info["container"]["properties"]["title"], "Velmora test");
      EXPECT_EQ(info["chapters"].size(), 1u);
    }
  }
}

// ffprobe's "key=value" lines for the first video track's `entries`.
std::map<std::string, std::string> probed(const std::string& path, const std::string& entries) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(command_output("ffprobe -v error -select_streams v:0 -show_entries " + entries +
                                          " -of default=nw=1 '" + path + "'"));
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    // The first value of a key wins. That is what turns a listing of every frame into the first
    // frame's value, as the pts_time check needs. A caller asking for a key that was never printed
    // gets an empty string from the map.
    if (eq != std::string::npos && fields.count(line.substr(0, eq)) == 0) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// What players and muxing tools read from the track the tool writes: the
// first shown frame at 0 (B-frames and all), MP4's sample entry and pixel
// aspect, Matroska's default flag, colour elements and mastering metadata.
TEST(InjectCommand, ContainersDescribeTheTrackAsPlayersAndMuxersExpect) {
  if (!have_program("ffprobe") || !have_program("mkvmerge")) GTEST_SKIP() << "ffprobe or mkvmerge is not installed";
  ScratchDir dir;
  const std::string hevc = stream_path("regular.hevc");  // B-frames; 24000/1001 in its VUI
  auto at = [&dir](const std::string& name) { return (dir.path() / name).string(); };
  // An MP4 whose pasp says 4:3 pixels, the stream's VUI nothing.
  expect_ok(run_tool({"remove", hevc, "-o", at("plain.mkv")}), "remove");
  // -aspect sets the shape of the whole picture, not of a pixel. 64:27 divided by pixels of 4:3 is
  // 16:9, so a 16:9 picture stored this way has the 4:3 pixels that the cases look for.
  command_output("ffmpeg -v error -i '" + at("plain.mkv") + "' -c copy -tag:v hvc1 -aspect 64:27 '" + at("wide.mp4") + "'");
  ASSERT_TRUE(fs::exists(at("wide.mp4")));
  // Chromaticities count in steps of 0.00002 and luminance in steps of 0.0001 cd/m², so 40000000
  // is a peak of 4000. It differs from the 1000 the stream itself states, which shows whose value
  // reached the track.
  const std::string md = "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(40000000,50)";
  const std::string json = stream_path("regular_metadata.json");
  // The rows run in order and some depend on it: hev1.mp4 is written by the second row and read by
  // the third, which gives no --tag and must keep the sample entry of its input.
  struct Case {
    std::vector<std::string> args;  // the output last
    std::string tag, aspect;        // MP4's sample entry; the pixel aspect ("N/A": none)
    // A negative value stands for Matroska output whose default flag is checked but whose colour
    // fields are not.
    double peak;                    // Matroska's MaxLuminance; 0: not Matroska
  } cases[] = {
      {{"remove", hevc, "-o", at("raw.mp4")}, "hvc1", "N/A", 0},
      {{"remove", hevc, "--tag", "hev1", "-o", at("hev1.mp4")}, "hev1", "N/A", 0},
      {{"remove", at("hev1.mp4"), "-o", at("kept_hev1.mp4")}, "hev1", "N/A", 0},
      {{"inject", hevc, "--metadata", json, "--fps", "24", "-o", at("raw.mkv")}, "", "N/A", 1000},
      {{"inject", hevc, "--metadata", json, "--mastering-display", md, "-o", at("mastering.mkv")}, "", "N/A", 4000},
      {{"remove", at("wide.mp4"), "-o", at("wide_out.mp4")}, "hvc1", "4:3", 0},
      {{"remove", at("wide.mp4"), "-o", at("wide_out.mkv")}, "", "4:3", 1000},
      {{"remove", stream_path("regular.mkv"), "-o", at("from_mkv.mp4")}, "hvc1", "1:1", 0},
      {{"remove", tool_fixture_path("hdr10plus_av1.obu"), "--fps", "24", "-o", at("av1.mkv")}, "", "1:1", -1},
      {{"remove", tool_fixture_path("hdr10plus_av1.ivf"), "-o", at("from_ivf.mkv")}, "", "1:1", -1},
  };
  for (const Case& c : cases) {
    const std::string out = c.args.back();
    SCOPED_TRACE(out);
    expect_ok(run_tool(c.args), out);
    auto fields = probed(out, "stream=codec_tag_string,sample_aspect_ratio,extradata_size:format=start_time");
    EXPECT_EQ(fields["start_time"], "0.000000");
    // If no frame was listed, the empty string makes std::stod throw, and the test fails with that
    // exception instead of passing on a zero.
    EXPECT_EQ(std::stod(probed(out, "frame=pts_time")["pts_time"]), 0.0);
    EXPECT_EQ(fields["sample_aspect_ratio"], c.aspect);
    // An empty tag marks the Matroska rows, which have no MP4 sample entry to compare.
    if (!c.tag.empty()) {
      EXPECT_EQ(fields["codec_tag_string"], c.tag);
      // hvc1's sample entry holds the parameter sets: more than hvcC's
      // 23-byte header.
      EXPECT_GT(std::stoi(fields["extradata_size"]), 23);
    }
    if (c.peak == 0) continue;
    const nlohmann::json track = nlohmann::json::parse(command_output("mkvmerge -J '" + out + "'"))["tracks"][0];
    // A reference into `track`, which is a copy of its own; the parsed document it came from is
    // gone after the line above.
    const nlohmann::json& p = track["properties"];
    EXPECT_EQ(p.value("default_track", false), true) << p.dump();
    if (c.peak < 0) continue;  // AV1 stating no colour
    // Code points of the video standards: transfer 16 is PQ, primaries 9 are BT.2020 and matrix 9
    // is BT.2020 non-constant luminance. A field absent from the report reads as 0 and fails.
    EXPECT_EQ(p.value("color_transfer_characteristics", 0), 16) << p.dump();
    EXPECT_EQ(p.value("color_primaries", 0), 9) << p.dump();
    EXPECT_EQ(p.value("color_matrix_coefficients", 0), 9) << p.dump();
    // 4000 is expected only where --mastering-display was given, and 1000 from the stream's own
    // SEI elsewhere: the option wins over what the stream says.
    EXPECT_EQ(p.value("max_luminance", 0.0), c.peak) << p.dump();
    EXPECT_EQ(p.value("max_content_light", 0), 1000) << p.dump();
    EXPECT_EQ(p.value("max_frame_light", 0), 400) << p.dump();
  }
  // --tag is MP4's, and HEVC's.
  EXPECT_EQ(run_tool({"remove", hevc, "--tag", "hvc1", "-o", at("t.mkv")}).status, 2);
  // Both of these are wrong as options and end with 2. The AV1 run below ends with 1, because its
  // conflict lies in the codec of the video and not in the spelling of the command.
  EXPECT_EQ(run_tool({"remove", hevc, "--tag", "avc1", "-o", at("t.mp4")}).status, 2);
  const ToolRun av1 = run_tool({"remove", tool_fixture_path("hdr10plus_av1.obu"), "--fps", "24", "--tag", "hvc1", "-o",
                                at("t.mp4")});
  EXPECT_EQ(av1.status, 1);
  EXPECT_TRUE(contains(av1.err, "--tag names an HEVC sample entry; the video is AV1")) << av1.err;
}

// An AV1 stream made by an encoder, in every format it is stored in.
TEST(InjectCommand, Av1StreamsFromTwoEncodersTakeHdr10PlusInEveryFormat) {
  if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string json = stream_path("regular_metadata.json");
  // Each string carries the encoder's name and its speed option together, since it is pasted whole
  // after -c:v.
  for (const std::string& encoder : std::vector<std::string>{"libaom-av1 -cpu-used 8", "libsvtav1 -preset 12"}) {
    for (const std::string& extension : std::vector<std::string>{".obu", ".ivf", ".mkv", ".mp4"}) {
      SCOPED_TRACE(encoder + " into " + extension);
      ScratchDir dir;
      const std::string video = (dir.path() / ("made" + extension)).string();
      command_output("ffmpeg -v error -f lavfi -i testsrc=size=128x64:rate=24 -frames:v 12 -pix_fmt yuv420p10le "
                     "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -c:v " + encoder + " '" +
                     video + "'");
      // The outcome of ffmpeg is read from the file alone: an encoder missing from this build
      // leaves none.
      if (!fs::exists(video)) GTEST_SKIP() << encoder << " is not available";
      const std::string out = (dir.path() / ("out" + extension)).string();
      // --trim is needed: the metadata has 259 entries for a video of 12 frames, and 259 - 12
      // gives the 247 dropped entries in the message below.
      const ToolRun run = run_tool({"inject", video, "--metadata", json, "--trim", "-o", out});
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(contains(run.err, "dropped 247 entries past the last frame")) << run.err;
      const Payloads got = frame_payloads(out);
      // The reader takes the JSON file as it takes a video, so both sides arrive in the same form
      // and can be compared entry by entry.
      const Payloads want = frame_payloads(json);
      ASSERT_EQ(got.size(), 12u);
      EXPECT_EQ(got, Payloads(want.begin(), want.begin() + 12));
      // The metadata sits beside the coded frames, so the decoded pictures must not change in any
      // of the four formats.
      EXPECT_EQ(decoded_picture_hashes(out), decoded_picture_hashes(video));
      // (FFmpeg's AV1 decoders here attach no HDR10+ side data: the
      // tool's reader is the one that reads the OBUs back.)
      // Taken out again: the encoder's own stream, byte for byte, in the
      // elementary formats.
      const std::string back = (dir.path() / ("back" + extension)).string();
      expect_ok(run_tool({"remove", out, "-o", back}), "remove");
      // Raw OBUs and IVF must come back byte for byte. A container is written anew, so its bytes
      // are not compared.
      if (extension == ".obu" || extension == ".ivf") {
        EXPECT_EQ(read_file(back), read_file(video));
      }
    }
  }
}

// A raw OBU stream's temporal units, each a list of whole OBUs.
using TemporalUnits = std::vector<std::vector<std::vector<uint8_t>>>;

// Cuts at the offsets the OBU parser reports, each OBU running up to the next one's start and the
// last to the end of the stream. For a stream whose first OBU starts at byte 0, `joined` puts the
// same bytes back together, which is what lets a test edit units and write a stream again.
TemporalUnits temporal_units(const std::vector<uint8_t>& stream) {
  TemporalUnits units;
  const std::vector<velmora_media::Obu> obus = velmora_media::split_obus(velmora_media::ByteView(stream));
  for (size_t i = 0; i < obus.size(); ++i) {
    const size_t end = i + 1 < obus.size() ? obus[i + 1].offset : stream.size();
    // A temporal delimiter opens a new unit. The test for no units yet gives OBUs ahead of the
    // first delimiter a unit to go into, where back() would otherwise be called on an empty list.
    if (obus[i].type == velmora_media::av1_obu_type::kTemporalDelimiter || units.empty()) units.emplace_back();
    units.back().emplace_back(stream.begin() + static_cast<long>(obus[i].offset), stream.begin() + static_cast<long>(end));
  }
  return units;
}

// The inverse of `temporal_units`. It also serves to measure where a unit starts, by joining the
// units before it.
std::vector<uint8_t> joined(const TemporalUnits& units) {
  std::vector<uint8_t> out;
  for (const auto& unit : units)
    for (const auto& obu : unit) out.insert(out.end(), obu.begin(), obu.end());
  return out;
}

// An OBU's type and its payload's first byte (after a size field of one
// byte or more).
unsigned obu_type(const std::vector<uint8_t>& obu) { return (obu[0] >> 3) & 15u; }
uint8_t payload_lead(const std::vector<uint8_t>& obu) {
  // Bit 0x04 of the header announces a second header byte. Size bytes with the top bit set
  // continue, so for 32 85 01 `at` goes from 1 to 2, and the payload begins at index 3. The OBU
  // must have a size field and a payload that is not empty. Nothing here checks it, so callers
  // first pick out frame and metadata OBUs by type.
  size_t at = (obu[0] & 4u) != 0 ? 2 : 1;
  while (obu[at] & 0x80u) ++at;
  return obu[at + 1];
}
bool is_hdr10plus_obu(const std::vector<uint8_t>& obu) {
  // The cheap type test comes first, so that only metadata OBUs are parsed again.
  if (obu_type(obu) != velmora_media::av1_obu_type::kMetadata) return false;
  const auto parsed = velmora_media::split_obus(velmora_media::ByteView(obu));
  // The bytes must parse as exactly one OBU before the first is looked at; the order of the two
  // conditions keeps an empty result from being indexed.
  return parsed.size() == 1 && velmora_media::hdr10plus_from_obu(parsed[0]).has_value();
}
// "S" a shown frame, "E" one shown again (show_existing_frame), "H" a
// hidden one, for each frame or frame header OBU of the unit.
std::string frame_kinds(const std::vector<std::vector<uint8_t>>& unit) {
  std::string kinds;
  for (const auto& obu : unit) {
    const unsigned type = obu_type(obu);
    if (type != velmora_media::av1_obu_type::kFrame && type != velmora_media::av1_obu_type::kFrameHeader) continue;
    const uint8_t lead = payload_lead(obu);
    // show_existing_frame is the top bit and must be tested first: when it is set, the next three
    // bits are the number of the frame to show, and 0x10 is one of them. Otherwise bits 0x60 are
    // the frame type and 0x10 is show_frame, so 0x30 gives S and 0x20 gives H.
    kinds += (lead & 0x80u) != 0 ? 'E' : (lead & 0x10u) != 0 ? 'S' : 'H';
  }
  return kinds;
}

// A libaom stream with frames decoded only for reference (hidden, in the
// temporal unit of a shown one) and shown later with show_existing_frame:
// inject gives every temporal unit one HDR10+ metadata OBU, and validate
// names streams that break AV1's rules.
TEST(InjectCommand, Av1HiddenAndShownAgainFramesFollowTheRulesOfHdr10PlusInAv1) {
  if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir dir;
  const std::string made = (dir.path() / "made.obu").string();
  // The look-ahead and alternate reference options are there to make the encoder produce hidden
  // frames. Without such frames the test would have nothing to examine, which is checked further
  // down.
  command_output("ffmpeg -v error -f lavfi -i testsrc=size=128x64:rate=24 -frames:v 30 -pix_fmt yuv420p10le "
                 "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -c:v libaom-av1 -cpu-used 8 "
                 "-lag-in-frames 16 -auto-alt-ref 1 -f obu '" + made + "'");
  if (!fs::exists(made)) GTEST_SKIP() << "libaom-av1 is not available";
  const std::string md = "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)";
  const std::string json = stream_path("regular_metadata.json");
  const std::string out = (dir.path() / "out.obu").string(), bare = (dir.path() / "bare.obu").string();
  expect_ok(run_tool({"inject", made, "--metadata", json, "--trim", "--mastering-display", md, "--max-cll", "1000,400",
                      "-o", out}), "inject");
  const TemporalUnits units = temporal_units(file_bytes(out));
  // 30 pictures shown, 30 temporal units: hidden frames share the unit of a shown one and add none
  // of their own. Fatal, since units are picked by index below.
  ASSERT_EQ(units.size(), 30u);
  std::string all_kinds;
  bool mastering = false, light = false;
  for (const auto& unit : units) {
    const std::string kinds = frame_kinds(unit);
    all_kinds += kinds + " ";
    // Hidden frames are left out of the count, so "HS" passes and "SE" does not: a unit shows one
    // frame, either coded there or shown again.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'S') + std::count(kinds.begin(), kinds.end(), 'E'), 1) << kinds;
    EXPECT_EQ(std::count_if(unit.begin(), unit.end(), is_hdr10plus_obu), 1) << kinds;
    for (const auto& obu : unit) {
      if (obu_type(obu) != velmora_media::av1_obu_type::kMetadata) continue;
      // The first payload byte of a metadata OBU is its metadata type. Both flags gather over the
      // whole stream, as the static metadata need not be in every unit.
      mastering = mastering || payload_lead(obu) == velmora_media::av1_metadata_type::kHdrMdcv;
      light = light || payload_lead(obu) == velmora_media::av1_metadata_type::kHdrCll;
    }
  }
  // Fatal for a second reason: the search for a unit with a hidden frame below has no bound and
  // would run off the end if there were none.
  ASSERT_TRUE(contains(all_kinds, "H") && contains(all_kinds, "E")) << "the encoder made no hidden frames: " << all_kinds;
  EXPECT_TRUE(mastering && light);
  // --strict turns warnings into a failing status, so status 0 already says there were none; the
  // text is looked at as well, to name a warning if one appears.
  ToolRun run = run_tool({"validate", "--strict", out});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(contains(run.out, "warning")) << run.out;
  // The same in IVF.
  const std::string ivf = (dir.path() / "out.ivf").string();
  command_output("ffmpeg -v error -i '" + out + "' -c copy '" + ivf + "'");
  run = run_tool({"validate", "--strict", ivf});
  EXPECT_EQ(run.status, 0) << run.out;
  // Into Matroska, the first temporal unit's metadata OBUs describe the
  // track, as the HEVC stream's SEI does.
  if (have_program("mkvmerge")) {
    const std::string mkv = (dir.path() / "out.mkv").string();
    expect_ok(run_tool({"inject", out, "--metadata", json, "--trim", "--fps", "24", "-o", mkv}), "inject");
    const nlohmann::json p = nlohmann::json::parse(command_output("mkvmerge -J '" + mkv + "'"))["tracks"][0]["properties"];
    EXPECT_EQ(p.value("default_track", false), true) << p.dump();
    // 10000000 steps of 0.0001 are 1000 cd/m² and 50 steps are 0.005. The chromaticities are
    // multiplied by 0.00002, so 34000 becomes 0.68. They also change order: the option lists
    // green, blue, red, while the track reports red, green, blue, white aside.
    EXPECT_EQ(p.value("max_luminance", 0.0), 1000.0) << p.dump();
    EXPECT_EQ(p.value("min_luminance", 0.0), 0.005) << p.dump();
    EXPECT_EQ(p.value("chromaticity_coordinates", ""), "0.68,0.32,0.265,0.69,0.15,0.06") << p.dump();
    EXPECT_EQ(p.value("max_content_light", 0), 1000) << p.dump();
    EXPECT_EQ(p.value("max_frame_light", 0), 400) << p.dump();
    // validate reads a container's AV1 track by its packets, the track's
    // own static metadata counting.
    run = run_tool({"validate", "--strict", mkv});
    EXPECT_EQ(run.status, 0) << run.out;
  }
  // This fixture has a frame without HDR10+ of its own, which gives a real container case for the
  // warning. The unit number counts from 0.
  run = run_tool({"validate", tool_fixture_path("hdr10plus_av1.mkv")});
  EXPECT_TRUE(contains(run.out, "warning: temporal unit 1 (byte 1462) shows a frame without an HDR10+ metadata OBU"))
      << run.out;
  // A FIFO is read once: the layout goes unchecked rather than waiting
  // for a second writer.
  const fs::path fifo = dir.path() / "in.ivf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until someone opens it for reading, so the writer needs its
  // own thread while this one starts the reader.
  std::thread writer([&fifo] {
    const std::string bytes = read_file(tool_fixture_path("hdr10plus_av1.ivf"));
    std::ofstream(fifo, std::ios::binary) << bytes;
  });
  run = run_tool({"validate", fifo.string()});
  // Joined before any assertion can leave the scope, because destroying a thread that is still
  // joinable ends the whole program.
  writer.join();
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(contains(run.out, "temporal unit")) << run.out;

  // Streams that break the rules, each named by validate (a warning;
  // --strict fails it).
  expect_ok(run_tool({"inject", made, "--metadata", json, "--trim", "-o", bare}), "inject");
  // `hidden` becomes the first unit that contains a hidden frame and `again` the first that does
  // nothing but show an earlier one. The edits below start from these two.
  size_t hidden = 0, again = 0;
  while (!contains(frame_kinds(units[hidden]), "H")) ++hidden;
  while (frame_kinds(units[again]) != "E") ++again;
  // Three full copies of the good stream, each broken in one way only, so that a warning can be
  // put down to one cause.
  TemporalUnits without = units, twice = units, unshown = units;
  // The unit that only shows an earlier frame loses its HDR10+. That frame may have had metadata
  // when it was decoded, but the rule asks for an OBU in the unit where it is shown.
  without[again].erase(std::find_if(without[again].begin(), without[again].end(), is_hdr10plus_obu));
  // A second copy of unit 3's own HDR10+ goes in ahead of the unit's last OBU. The element
  // inserted lives in the vector that grows, which std::vector::insert allows for a single value.
  twice[3].insert(twice[3].end() - 1, *std::find_if(twice[3].begin(), twice[3].end(), is_hdr10plus_obu));
  // The hidden frames in a unit of their own, with the HDR10+ of the shown one.
  std::vector<std::vector<uint8_t>>& split = unshown[hidden];
  // An OBU of type kFrame always codes a new frame, so its show_existing_frame bit is 0 and the
  // 0x10 bit can be read as show_frame without a further test.
  const auto shown_at = std::find_if(split.begin(), split.end(), [](const std::vector<uint8_t>& obu) {
    return obu_type(obu) == velmora_media::av1_obu_type::kFrame && (payload_lead(obu) & 0x10u) != 0;
  });
  std::vector<std::vector<uint8_t>> tail(shown_at, split.end());
  split.erase(shown_at, split.end());
  // The new unit needs a temporal delimiter to start it and HDR10+ for its shown frame; both are
  // copied from the first half. That half keeps its own HDR10+ while it now shows nothing, which
  // is the broken rule.
  tail.insert(tail.begin(), {split.front(), *std::find_if(split.begin(), split.end(), is_hdr10plus_obu)});
  // Done last: `split` refers to an element of `unshown`, and inserting into `unshown` can move
  // its elements and leave that reference dangling.
  unshown.insert(unshown.begin() + static_cast<long>(hidden) + 1, tail);
  // "temporal unit N (byte B)", B where the unit starts.
  auto unit_at = [](const TemporalUnits& stream, size_t n) {
    return "temporal unit " + std::to_string(n) + " (byte " +
           std::to_string(joined(TemporalUnits(stream.begin(), stream.begin() + static_cast<long>(n))).size()) + ")";
  };
  struct Broken {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string warning;
  } broken[] = {
      {"bare.obu", file_bytes(bare), "no mastering display colour volume metadata OBU (metadata_hdr_mdcv)"},
      {"bare.obu", file_bytes(bare), "no content light level metadata OBU (metadata_hdr_cll)"},
      {"without.obu", joined(without),
       unit_at(without, again) + " shows a frame without an HDR10+ metadata OBU of its own"},
      {"twice.obu", joined(twice), unit_at(twice, 3) + " carries 2 HDR10+ metadata OBUs for one shown frame"},
      {"unshown.obu", joined(unshown), unit_at(unshown, hidden) + " shows no frame but carries HDR10+ metadata"},
  };
  // Each stream is run twice. A plain validate only warns and ends with 0, and --strict fails the
  // same file with 1. The two bare.obu rows write identical bytes to one path and look for
  // different warnings.
  for (const Broken& b : broken) {
    const std::string path = (dir.path() / b.name).string();
    write_bytes(path, b.bytes);
    run = run_tool({"validate", path});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(contains(run.out, path + ": warning: " + b.warning)) << b.name << ": " << run.out;
    EXPECT_EQ(run_tool({"validate", "--strict", path}).status, 1) << b.name;
  }
}

// N payloads as hex lines: the first N of regular.hevc's frames.
std::string first_payloads(const ScratchDir& dir, size_t n) {
  const auto in = velmora_media::read_metadata_input(stream_path("regular.hevc"), velmora_media::InputKind::automatic);
  std::string text;
  // Past the 259 frames of the source the entries start over, so a request for 270 repeats the
  // payloads of frames 0 to 10 at the end. The frame's index is used without a test, which
  // requires that every frame of the source has a payload.
  for (size_t f = 0; f < n; ++f) text += hex_string(in.timeline.payloads[in.timeline.frames[f % 259].payload]) + "\n";
  // The count is part of the name, so files for different counts can share a directory. A later
  // test lists its directory and expects first_9.hex by name.
  const std::string path = (dir.path() / ("first_" + std::to_string(n) + ".hex")).string();
  std::ofstream(path) << text;
  return path;
}

TEST(InjectCommand, EntryAndFrameCountsFollowThePolicyAsked) {
  ScratchDir dir;
  const std::string video = stream_path("regular.hevc");  // 259 frames
  const Payloads source = frame_payloads(video);
  // `map` is a plain function pointer, so its lambdas cannot capture anything. It is null in the
  // rows that fail, which leave the loop before it would be called. For --offset -9 with 259
  // entries, frame 0 gets entry 9 and frames from 249 on get the last, 258.
  struct Case {
    size_t entries;
    std::vector<std::string> options;
    int status;
    std::string message;
    // Frame f shows entry map(f) of the source, or none for -1.
    long long (*map)(long long f);
  } cases[] = {
      {259, {}, 0, "wrote HDR10+ into 259 frames of 259", [](long long f) { return f; }},
      {250, {}, 1, "has 250 entries and " + video + " 259 frames: give --pad last", nullptr},
      {270, {}, 1, "has 270 entries and " + video + " 259 frames: give --trim", nullptr},
      {250, {"--pad", "last"}, 0, "repeated the last entry (249) for the last 9 frames",
       [](long long f) { return std::min(f, 249LL); }},
      {270, {"--trim"}, 0, "dropped 11 entries past the last frame", [](long long f) { return f; }},
      {259, {"--offset", "-9", "--pad", "last"}, 0, "dropped the first 9 entries",
       [](long long f) { return std::min(f + 9, 258LL); }},
      {259, {"--offset", "-9"}, 1, "has 259 entries and " + video + " 259 frames (--offset -9): give --pad last", nullptr},
      // The stream decodes frame 5 before frame 1.
      {259, {"--offset", "3", "--trim"}, 1, "--offset 3: frame 1 would show the HDR10+ of frame 5", nullptr},
      {1, {"--pad", "last"}, 0, "repeated the last entry (0) for the last 258 frames", [](long long) { return 0LL; }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"inject", video, "--metadata", first_payloads(dir, c.entries), "-o",
                                     (dir.path() / "out.hevc").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Each row writes to the same path. Without this removal, the output of an earlier row would
    // still exist and make a refused run look as if it had written something.
    fs::remove(dir.path() / "out.hevc");
    const ToolRun run = run_tool(args);
    std::string label = std::to_string(c.entries);
    for (const auto& o : c.options) label += " " + o;
    EXPECT_EQ(run.status, c.status) << label << ": " << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << label << ": " << run.err;
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(dir.path() / "out.hevc")) << label;
      continue;
    }
    const Payloads got = frame_payloads((dir.path() / "out.hevc").string());
    ASSERT_EQ(got.size(), 259u) << label;
    for (long long f = 0; f < 259; ++f) {
      // Checks every frame, not only those near the ends, so that a shift by one in the middle of
      // the mapping is noticed.
      const long long e = c.map(f);
      if (e < 0)
        EXPECT_FALSE(got[f].has_value()) << label << " frame " << f;
      else
        EXPECT_EQ(got[f], source[e % 259]) << label << " frame " << f;
    }
  }
}

// Values that cannot mean what the user wants, and entries a display host
// could not decode, are refused before anything is put in place.
TEST(InjectCommand, OptionValuesAndEntriesThatCannotBeWrittenAreRefused) {
  ScratchDir dir;
  const std::string video = stream_path("regular.hevc");  // 259 frames
  const std::string nine = first_payloads(dir, 9);
  // Entry 3 a hex line cut in half; a directory whose payload is a header
  // alone.
  std::string lines = read_file(nine);
  // Three nested searches find the end of the third line, and one more character is the start of
  // the fourth. Entries count from 0, so that line is entry 3, as the message names it.
  const size_t line3 = lines.find('\n', lines.find('\n', lines.find('\n') + 1) + 1) + 1;
  const size_t line3_end = lines.find('\n', line3);
  // Two hex digits make a byte, so keeping 50 characters leaves 25 whole bytes. The line is still
  // sound as hex and fails only when the record is decoded.
  lines.erase(line3 + 50, line3_end - line3 - 50);  // 25 of its 49 bytes
  const std::string cut = (dir.path() / "cut.hex").string();
  std::ofstream(cut) << lines;
  const fs::path header_only = dir.path() / "header_only";
  fs::create_directory(header_only);
  write_bytes((header_only / "frame_0.t35").string(), {0xB5, 0x00, 0x3C, 0x00, 0x01, 0x04});
  const std::string mkv = (dir.path() / "out.mkv").string(), hevc = (dir.path() / "out.hevc").string();
  // Rows with status 2 have a value that is wrong as written; rows with status 1 become impossible
  // only with the entries at hand. Nine entries moved by -9 leave none, and the row with the huge
  // negative offset is one above the smallest 64-bit integer, so the arithmetic has to hold out
  // there too. 4294967296 is 2^32, one more than an unsigned 32-bit integer holds.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
    std::string metadata = "";  // empty: the nine entries
  } cases[] = {
      {{"--fps", "", "-o", mkv}, 2, "--fps: an empty value"},
      {{"--offset", "", "-o", hevc}, 2, "--offset: an empty value"},
      {{"--mastering-display", "", "-o", hevc}, 2, "--mastering-display: an empty value"},
      {{"--max-cll", "", "-o", hevc}, 2, "--max-cll: an empty value"},
      {{"--offset", "99999999999999999999", "-o", hevc}, 2, "--offset \"99999999999999999999\": a whole number"},
      {{"--offset", "3x", "-o", hevc}, 2, "--offset \"3x\": a whole number"},
      {{"--fps", "1/4294967296", "-o", mkv}, 2, "--fps \"1/4294967296\": frames a second as a number or a ratio"},
      {{"--fps", "0.0001", "-o", mkv}, 2, "from 0.001 to 1000"},
      // Past the last entry, --pad would repeat one the offset dropped.
      {{"--offset", "-9", "--pad", "last", "-o", hevc}, 1, "(--offset -9): no entries left"},
      {{"--offset=-9223372036854775807", "--pad", "last", "-o", hevc}, 1, "no entries left"},
      {{"--pad", "last", "-o", hevc}, 1,
       cut + ": entry 3: the library's decoder finds its 25 bytes end before the record does", cut},
      {{"--pad", "last", "-o", hevc}, 1, ": entry 0: the library's decoder finds its 6 bytes end",
       header_only.string()},
  };
  for (const Case& c : cases) {
    // The metadata comes from the row only when it names some; otherwise good entries are used, so
    // that the option is the sole cause of the refusal.
    std::vector<std::string> args = {"inject", video, "--metadata", c.metadata.empty() ? nine : c.metadata};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string label = c.args[0] + " " + c.args[1] + " " + c.metadata;
    const ToolRun run = run_tool(args);
    EXPECT_EQ(run.status, c.status) << label << ": " << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << label << ": " << run.err;
    // The full listing is compared, so that a temporary file with an unknown name is noticed along
    // with out.hevc and out.mkv. Only the inputs made above may be there.
    EXPECT_TRUE(files_in(dir.path()) == (std::vector<std::string>{"cut.hex", "first_9.hex", "header_only"}))
        << label;
  }
  // The common open tool's spelling of --metadata.
  for (const char* spelling : {"-j", "--json"}) {
    const ToolRun run = run_tool({"inject", video, spelling, nine, "--pad", "last", "-o", hevc});
    EXPECT_EQ(run.status, 0) << spelling << ": " << run.err;
    // Frame 8 takes the last of the nine entries, before padding begins, which shows that the file
    // named by this spelling was really read.
    EXPECT_EQ(frame_payloads(hevc)[8], frame_payloads(nine)[8]) << spelling;
  }
}

TEST(InjectCommand, VideoWithoutFramesFailsAndVideoOtherThanHdr10IsWarnedOf) {
  ScratchDir dir;
  const std::string json = stream_path("single-frame-metadata.json");
  // A start code alone: no frame to take anything out of, or to put into.
  const std::string empty = (dir.path() / "start_code.hevc").string();
  write_bytes(empty, {0, 0, 0, 1});
  // Both commands must refuse the video: remove would otherwise report success on a file with
  // nothing to remove from. --trim keeps the surplus entry from being the reason for inject's
  // failure.
  for (const bool injecting : {true, false}) {
    const std::string out = (dir.path() / "out.hevc").string();
    const ToolRun run = injecting ? run_tool({"inject", empty, "--metadata", json, "--trim", "-o", out})
                                  : run_tool({"remove", empty, "-o", out});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "start_code.hevc holds no frame of video")) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
  struct Made {
    std::string name, ffmpeg_options, warning;  // no warning when empty
  };
  // `name` is a full path for the fixtures and a bare file name for the videos still to be made.
  // The fixture rows need no FFmpeg and are always run. A transfer that the stream leaves unstated
  // must raise no warning, only one that is stated and different.
  std::vector<Made> videos = {
      {tool_fixture_path("eight_bit.h265"), "", "pictures are yuv420p (8 bits), not 10-bit 4:2:0"},
      {tool_fixture_path("not_pq.h265"), "", "the transfer is bt709, not PQ"},
      {tool_fixture_path("transfer_not_given.h265"), "", ""},
      {picture_path("ToS-s01.h265"), "", ""},
  };
  if (have_program("ffmpeg")) {
    const std::string pq = " -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc";
    // One video can differ in several ways at once. The expected text runs through all of them in
    // one message, depth, transfer, primaries and matrix in that order, joined by semicolons.
    videos.push_back({"sdr.hevc", "-pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709",
                      "pictures are yuv420p (8 bits), not 10-bit 4:2:0; the transfer is bt709, not PQ (SMPTE ST "
                      "2084); the primaries are bt709, not BT.2020; the matrix is bt709"});
    videos.push_back({"hlg.hevc", "-pix_fmt yuv420p10le -color_primaries bt2020 -color_trc arib-std-b67 "
                      "-colorspace bt2020nc", "the transfer is arib-std-b67, not PQ"});
    videos.push_back({"full_chroma.hevc", "-pix_fmt yuv444p10le" + pq, "pictures are yuv444p10le (10 bits)"});
    videos.push_back({"hdr10.hevc", "-pix_fmt yuv420p10le" + pq, ""});
  }
  // Taken by non-const reference, because the loop replaces `name` with the path of the video it
  // makes.
  for (Made& v : videos) {
    // Options mark a video that has to be encoded first. One frame is enough, since the format is
    // stated in the stream's headers.
    if (!v.ffmpeg_options.empty()) {
      const std::string path = (dir.path() / v.name).string();
      command_output("ffmpeg -v error -f lavfi -i testsrc2=size=64x64:rate=24 -frames:v 1 -c:v libx265 "
                     "-x265-params log-level=error " + v.ffmpeg_options + " '" + path + "'");
      ASSERT_TRUE(fs::exists(path)) << v.name;
      v.name = path;
    }
    for (const std::string& extension : {std::string(".hevc"), std::string(".mkv")}) {
      const std::string out = (dir.path() / ("out" + extension)).string();
      // --pad last and --trim together make the single entry fit whatever number of frames a video
      // has, so that the warning is the only thing that can vary. --fps is there for the Matroska
      // output of streams that state no rate.
      const ToolRun run = run_tool({"inject", v.name, "--metadata", json, "--pad", "last", "--trim", "--fps", "24",
                                    "-o", out});
      ASSERT_EQ(run.status, 0) << v.name << ": " << run.err;
      // The closing words of the warning are searched for, not the word "warning", as other
      // warnings may rightly appear for these videos.
      if (v.warning.empty())
        EXPECT_FALSE(contains(run.err, "HDR10+ is made for")) << v.name << ": " << run.err;
      else
        EXPECT_TRUE(contains(run.err, fs::path(v.name).filename().string() + ": " + v.warning) &&
                    contains(run.err, "; HDR10+ is made for 10-bit 4:2:0 PQ BT.2020 video"))
            << v.name << extension << ": " << run.err;
    }
  }
}

// The first "byte N" in a message, or -1.
long long first_byte_number(const std::string& text) {
  // -1 when the message has no such number, which callers can tell from any real position. Only
  // the first match counts, even if the text names several bytes.
  std::smatch m;
  return std::regex_search(text, m, std::regex("byte ([0-9]+)")) ? std::stoll(m[1].str()) : -1;
}

TEST(InjectCommand, FaultsAreToldInTheInputsOwnTermsNotFfmpegs) {
  ScratchDir dir;
  const std::string mkv_bytes = read_file(stream_path("regular.mkv"));
  // The size of the 20th HDR10+ SEI message made to run past its NAL unit.
  std::string bad_sei = mkv_bytes;
  size_t at = 0;
  // The search resumes one byte after the last find, so the twentieth pass stops at the twentieth
  // message. With one message to a packet and packets counted from 0, that is packet 19 in the
  // expected text.
  for (int i = 0; i < 20; ++i) at = bad_sei.find(std::string("\xB5\x00\x3C\x00\x01\x04", 6), at + 1);
  ASSERT_NE(at, std::string::npos);
  // The byte before the payload is its size. 0xFE is 254, the largest size a single byte can
  // state, as 0xFF would mean that the size goes on in the next byte. The message then claims far
  // more than its NAL unit holds.
  bad_sei[at - 1] = '\xFE';
  const std::string sei_path = (dir.path() / "bad_sei.mkv").string();
  std::ofstream(sei_path, std::ios::binary) << bad_sei;
  // A junk line among hex payloads.
  std::string hex = read_file(first_payloads(dir, 5));
  hex.insert(hex.find('\n', hex.find('\n') + 1) + 1, "zz not a payload\n");
  const std::string junk = (dir.path() / "junk.hex").string();
  std::ofstream(junk) << hex;
  // Cut before its first whole picture; cut inside its header.
  const std::string cut_hevc = (dir.path() / "cut.hevc").string(), cut_mkv = (dir.path() / "cut.mkv").string();
  std::ofstream(cut_hevc, std::ios::binary) << read_file(stream_path("regular.hevc")).substr(0, 979);
  // 119 bytes are kept, and the message names byte 119: the position told is the one where the
  // file ends.
  std::ofstream(cut_mkv, std::ios::binary) << read_file(tool_fixture_path("hdr10plus_av1.mkv")).substr(0, 119);
  const std::string json = stream_path("regular_metadata.json");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"remove", cut_hevc, "--fps", "24", "-o", (dir.path() / "o.mkv").string()},
       "the video gives no picture size (its parameter sets or first picture are missing or cut short)"},
      {{"remove", cut_mkv, "-o", (dir.path() / "o.mkv").string()},
       "byte 119: cannot open as a container: its header is not whole before the file ends"},
      {{"remove", sei_path, "-o", (dir.path() / "o.mkv").string()},
       "packet 19: NAL unit at byte "},
      {{"remove", stream_path("regular.hevc"), "-o", (dir.path() / "o.webm").string()},
       "webm files cannot hold hevc video: write it into Matroska (.mkv) or MP4 (.mp4)"},
      {{"inject", stream_path("regular.hevc"), "--metadata", junk, "--pad", "last", "-o", (dir.path() / "o.hevc").string()},
       junk + ": as hex text: line 3, character 1: 'z' is not a hex digit"},
  };
  for (const Case& c : cases) {
    const ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, 1) << c.args[1] << ": " << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << c.args[1] << ": " << run.err;
    // The strings FFmpeg gives for its error codes must not come through, since they say nothing
    // about what in the input is wrong.
    EXPECT_FALSE(contains(run.err, "Invalid argument") || contains(run.err, "Input/output error")) << run.err;
  }
  // The damaged unit's byte is the file's, as validate names it.
  const long long named = first_byte_number(run_tool({"remove", sei_path, "-o", (dir.path() / "o.mkv").string()}).err);
  // Also fails when the message held no position, which comes back as -1.
  EXPECT_GT(named, 0);
  EXPECT_LT(named, static_cast<long long>(bad_sei.size()));
  // The two commands must agree on the position, so that a user can take the number from one to
  // the other. It counts from the start of the file, not of the packet.
  EXPECT_TRUE(contains(run_tool({"validate", sei_path}).out, "NAL unit at byte " + std::to_string(named)));
  if (!have_program("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  // A block's timestamp set to -32.768 s: libavformat gives the packet
  // none, which the muxers refuse.
  std::istringstream positions(command_output("ffprobe -v error -select_streams v:0 -show_entries packet=pos -of "
                                              "csv=p=0 '" + stream_path("regular.mkv") + "'"));
  std::string line;
  // Reads 21 lines, so `line` ends up with the position of packet 20, counted from 0. Packets
  // before it keep their times, and the message can name the last one decoded properly.
  for (int i = 0; i <= 20 && std::getline(positions, line);) ++i;
  std::string bad_time = mkv_bytes;
  const size_t block = std::stoul(line);  // its track number, then its timestamp
  // A Matroska block keeps its time as a signed 16-bit number, high byte first, relative to its
  // cluster. 80 00 is -32768, the lowest value, which in milliseconds is the -32.768 seconds named
  // above. The track number takes the one byte before it.
  bad_time[block + 1] = '\x80';
  bad_time[block + 2] = '\x00';
  const std::string time_path = (dir.path() / "bad_time.mkv").string();
  std::ofstream(time_path, std::ios::binary) << bad_time;
  for (const char* extension : {".mkv", ".mp4"}) {
    const ToolRun run = run_tool({"remove", time_path, "-o", (dir.path() / (std::string("t") + extension)).string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "the timestamps of track 0 are damaged: a packet after the one decoded at ")) << run.err;
  }
}

// Ctrl-C and SIGTERM to the process while --metadata is a FIFO nobody
// writes to: the command ends as interrupted, its temporary file gone.
TEST(InjectCommand, SignalsStopItWhileTheMetadataFifoStaysSilent) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    // The output has a directory of its own, so that a listing shows only what the command made
    // and not the FIFO or the error file.
    const fs::path fifo = dir.path() / "m.json", out_dir = dir.path() / "out";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(out_dir);
    std::vector<std::string> all = {VELMORA_TOOL_PROGRAM, "inject", stream_path("regular.hevc"), "--metadata",
                                    fifo.string(), "-o", (out_dir / "o.hevc").string()};
    std::vector<char*> argv;
    // The pointers refer to the strings in `all`, which must stay alive and unchanged until the
    // process is started. posix_spawn takes mutable characters and a list closed by a null
    // pointer.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err_file = (dir.path() / "err.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 2 of the child goes to a file, where the message can be read after the child has
    // ended. A pipe would need someone to empty it meanwhile.
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // Started directly, with no shell between, so `pid` is the tool itself and the signal reaches
    // it and nothing else.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The temporary output shows the command waiting for its first entry.
    auto waited = [](const std::function<bool()>& done) {
      // 1000 tries 10 ms apart, so about 10 seconds at most before giving up. A loaded machine
      // gets time enough and a quick one does not wait in vain.
      for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };
    // Waiting for the temporary file also puts it on disk before the signal is sent; otherwise the
    // empty directory at the end would prove nothing about cleaning up.
    EXPECT_TRUE(waited([&] { return !files_in(out_dir).empty(); }));
    kill(pid, sig);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it has ended. That
    // call also collects the child, so it must not be waited for again after success.
    const bool ended = waited([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    // SIGKILL cannot be caught, so the waitpid without a time limit is sure to return. This comes
    // before the fatal assertion, which would otherwise leave a process behind blocked on the
    // FIFO.
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running 10 s after the signal";
    // A process killed by the signal's default action has not exited in this sense. Only one that
    // caught the signal could print its message and remove its file.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_TRUE(contains(read_file(err_file), "interrupted")) << read_file(err_file);
    EXPECT_TRUE(files_in(out_dir).empty());
  }
}

TEST(InjectCommand, AnOffsetLeavesTheFirstFramesWithoutWhereTheyAreDecodedFirst) {
  // Four AV1 frames, shown as decoded.
  ScratchDir dir;
  const std::string out = (dir.path() / "out.ivf").string();
  const ToolRun run = run_tool({"inject", tool_fixture_path("hdr10plus_av1.ivf"), "--metadata",
                                stream_path("single-frame-metadata.json"), "--offset", "2", "--pad", "last", "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "left frames 0 to 1 without HDR10+")) << run.err;
  const Payloads one = frame_payloads(stream_path("single-frame-metadata.json"));
  // The single entry moves to frame 2, --pad last repeats it for frame 3, and frames 0 and 1 come
  // before it. This works where the larger offset above on the HEVC stream is refused, since no
  // later frame is decoded ahead of the bare ones and lends them its metadata.
  EXPECT_EQ(frame_payloads(out), (Payloads{std::nullopt, std::nullopt, one[0], one[0]}));
}

TEST(InjectCommand, StaticMetadataIsAddedAndItsNotationChecked) {
  ScratchDir dir;
  const std::string md = "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)";
  const std::string ivf = tool_fixture_path("hdr10plus_av1.ivf");
  // Positions count characters from 1. The four groups of the first value are 14, 12, 14 and 15
  // characters long, 55 in all, so the missing "L(" is due at 56. 50000 steps of 0.00002 make 1.0,
  // the largest chromaticity, and 65535 is the most that 16 bits hold. A peak equal to the black
  // level is refused too.
  struct Bad {
    std::string option, value, message;
  } bad[] = {
      {"--mastering-display", "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)", "expected \"L(\" at character 56"},
      {"--mastering-display", "G(60000,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)", "a number above 50000"},
      {"--mastering-display", "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(50,50)", "must lie above the black"},
      {"--max-cll", "1000", "expected \",\" at character 5"},
      {"--max-cll", "1000,70000", "a number above 65535"},
      {"--max-cll", "1000,400x", "unexpected text at character 9"},
  };
  for (const Bad& b : bad) {
    const ToolRun run = run_tool({"remove", ivf, "-o", (dir.path() / "x.ivf").string(), b.option, b.value});
    // remove takes no static metadata; inject checks it.
    const ToolRun inject = run_tool({"inject", ivf, "--metadata", stream_path("single-frame-metadata.json"), "--pad",
                                     "last", "-o", (dir.path() / "x.ivf").string(), b.option, b.value});
    EXPECT_EQ(run.status, 2) << b.value;
    EXPECT_EQ(inject.status, 2) << b.value << ": " << inject.err;
    EXPECT_TRUE(contains(inject.err, b.message)) << inject.err;
  }
  if (!have_program("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  for (const std::string& video : std::vector<std::string>{ivf, stream_path("regular.hevc")}) {
    const std::string out = (dir.path() / ("md" + fs::path(video).extension().string())).string();
    // The one entry is repeated for every frame, as the static metadata is what matters here. Both
    // codecs are run, since each stores the same values in its own units.
    const ToolRun run = run_tool({"inject", video, "--metadata", stream_path("single-frame-metadata.json"), "--pad",
                                  "last", "--mastering-display", md, "--max-cll", "1000,400", "-o", out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "warning")) << run.err;
    // The interval limits ffprobe to the first packet, so the values must be present from the very
    // start of the stream and not only somewhere later.
    const std::string probed = command_output("ffprobe -v error -select_streams v:0 -read_intervals %+#1 -show_frames '" +
                                              out + "'");
    EXPECT_TRUE(contains(probed, "max_content=1000")) << probed;
    EXPECT_TRUE(contains(probed, "max_average=400")) << probed;
    // AV1 holds 0.16 fixed point: 34000 steps of 0.00002 are 44564/65536.
    EXPECT_TRUE(contains(probed, video == ivf ? "red_x=44564/65536" : "red_x=34000/50000")) << probed;
    // AV1 counts the peak in 1/256 and HEVC in 1/10000 of a cd/m². 256000/256 and 10000000/10000
    // are both 1000.
    EXPECT_TRUE(contains(probed, video == ivf ? "max_luminance=256000/256" : "max_luminance=10000000/10000")) << probed;
  }
  // A stream without them is warned of.
  const ToolRun warned = run_tool({"inject", stream_path("single-frame.hevc"), "--metadata",
                                   stream_path("single-frame-metadata.json"), "-o", (dir.path() / "w.hevc").string()});
  EXPECT_EQ(warned.status, 0) << warned.err;
}

TEST(InjectCommand, StandardInputAndOutputStreamTheSameBytesAsFiles) {
  ScratchDir dir;
  const std::string json = stream_path("regular_metadata.json");
  for (const std::string& video : std::vector<std::string>{stream_path("regular.hevc"), tool_fixture_path("hdr10plus_av1.ivf"),
                                   tool_fixture_path("hdr10plus_av1.obu"), stream_path("regular.mkv")}) {
    SCOPED_TRACE(video);
    const std::string ext = fs::path(video).extension().string();
    const std::string file_out = (dir.path() / ("file" + ext)).string();
    // The same options serve every video here: --trim for those with fewer frames than the 259
    // entries, --pad last for any with more.
    const ToolRun run = run_tool({"inject", video, "--metadata", json, "--trim", "--pad", "last", "-o", file_out});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string piped = (dir.path() / ("piped" + ext)).string();
    // With "-" on both sides there is no file name and so no extension to tell the format by; the
    // input has to be recognised from its bytes. The run to a file above is the reference for it.
    const Spawned s = spawn_tool({"inject", "-", "--metadata", json, "--trim", "--pad", "last", "-o", "-"}, dir.path(),
                                 piped, read_file(video));
    ASSERT_EQ(s.status, 0) << s.err;
    if (ext == ".mkv") {
      // A pipe has no seeking back: Matroska without its index, the same frames.
      EXPECT_EQ(frame_payloads(piped), frame_payloads(file_out));
    } else {
      EXPECT_EQ(read_file(piped), read_file(file_out));
    }
  }
  // MP4 needs its index at the end: not to a pipe.
  const Spawned mp4 = spawn_tool({"inject", stream_path("regular.mkv"), "--metadata", json, "-o", "-"}, dir.path());
  EXPECT_EQ(mp4.status, 0) << mp4.err;
}

TEST(InjectCommand, HostileInputsFailCleanlyAndLeaveNothing) {
  ScratchDir dir;
  const std::string json_text = read_file(stream_path("regular_metadata.json"));
  struct Input {
    std::string name, bytes;
  };
  std::vector<Input> inputs;
  const std::string hevc = read_file(stream_path("regular.hevc"));
  const std::string mkv = read_file(stream_path("regular.mkv"));
  const std::string ivf = read_file(tool_fixture_path("hdr10plus_av1.ivf"));
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"v.hevc", hevc}, {"v.mkv", mkv}, {"v.ivf", ivf}}) {
    // Three kinds of damage for each format: an end missing after two thirds, nothing but the
    // first 40 bytes, and bytes changed throughout.
    inputs.push_back({"cut_" + name, bytes.substr(0, bytes.size() * 2 / 3)});
    inputs.push_back({"cut_early_" + name, bytes.substr(0, 40)});
    std::string flipped = bytes;
    // XOR with a value other than zero changes the byte whatever it was. Starting at 7 with steps
    // of 997 spreads the damage over headers and coded data alike, and the same bytes are hit on
    // every run.
    for (size_t i = 7; i < flipped.size(); i += 997) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    inputs.push_back({"flipped_" + name, flipped});
  }
  const std::string good_json = (dir.path() / "good.json").string();
  std::ofstream(good_json) << json_text;
  const std::string cut_json = (dir.path() / "cut.json").string();
  std::ofstream(cut_json) << json_text.substr(0, json_text.size() / 2);
  std::string flipped_json = json_text;
  // Single characters become '#' at fixed steps, which leaves the length as it was, so this is
  // damage within the text, unlike the file cut in half.
  for (size_t i = 100; i < flipped_json.size(); i += 499) flipped_json[i] = '#';
  const std::string bad_json = (dir.path() / "bad.json").string();
  std::ofstream(bad_json) << flipped_json;
  const fs::path out_dir = dir.path() / "out";
  fs::create_directory(out_dir);
  for (const Input& in : inputs) {
    const std::string path = (dir.path() / in.name).string();
    std::ofstream(path, std::ios::binary) << in.bytes;
    for (const std::string& meta : std::vector<std::string>{good_json, cut_json, bad_json}) {
      const std::string out = (out_dir / ("o" + fs::path(in.name).extension().string())).string();
      // Each run alone, so that what it leaves is its own.
      for (const bool injecting : {true, false}) {
        // Emptied before each run, or the file from a run that succeeded would be taken for
        // something a failed one left behind.
        fs::remove_all(out_dir);
        fs::create_directory(out_dir);
        const ToolRun run = injecting ? run_tool({"inject", path, "--metadata", meta, "--trim", "--pad", "last", "-o", out})
                                      : run_tool({"remove", path, "-o", out});
        // 2 is the status for a wrong command line. Damaged data must not end that way, and a
        // crash is not excused either, since the checks below ask for a proper message.
        ASSERT_NE(run.status, 2) << in.name << ": " << run.err;
        // Damaged metadata must fail inject whatever the state of the video. With good metadata
        // either outcome is accepted, as a cut video may still hold whole frames.
        if (injecting && meta != good_json) {
          EXPECT_EQ(run.status, 1) << in.name << " " << meta;
        }
        if (run.status == 0) {
          // The output alone, no temporary file beside it.
          EXPECT_EQ(files_in(out_dir), std::vector<std::string>{fs::path(out).filename().string()}) << in.name;
          continue;
        }
        // A failure names its cause and writes nothing under OUT.
        EXPECT_TRUE(contains(run.err, "velmora: ")) << run.err;
        EXPECT_FALSE(contains(run.err, "cannot name")) << run.err;
        EXPECT_TRUE(files_in(out_dir).empty()) << in.name << ": " << run.err;
      }
      fs::remove_all(out_dir);
      fs::create_directory(out_dir);
    }
  }
}

TEST(InjectCommand, TheOutputNeverReplacesTheInputOrANonFile) {
  ScratchDir dir;
  // A copy is used because the command is asked to write over its own input; if the refusal
  // failed, the shared test stream would be lost.
  const fs::path copy = dir.copy_in(stream_path("regular.hevc"), "v.hevc");
  const std::string before = read_file(copy.string());
  ToolRun run = run_tool({"remove", copy.string(), "-o", copy.string()});
  EXPECT_EQ(run.status, 1);
  // The status alone would not show whether the input was emptied before the refusal, so its bytes
  // are compared as well.
  EXPECT_EQ(read_file(copy.string()), before);
  run = run_tool({"inject", copy.string(), "--metadata", stream_path("regular_metadata.json"), "-o",
                  dir.path().string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "it is a directory")) << run.err;
  // A device takes the bytes, but cannot be read back.
  run = run_tool({"remove", copy.string(), "-o", "/dev/null"});
  // Being unable to read the output back is told to the user but is no failure.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(run.err, "/dev/null is not a file, so it was not read back")) << run.err;
}

TEST(InjectCommand, PayloadFilesAndEscapedBytesGoInAsGiven) {
  // Payload bytes that hold a start code's pattern: escaped in the NAL
  // unit, read back as they were.
  ScratchDir dir;
  const fs::path payloads = dir.path() / "payloads";
  fs::create_directory(payloads);
  const auto in = velmora_media::read_metadata_input(stream_path("single-frame.hevc"), velmora_media::InputKind::automatic);
  std::vector<uint8_t> odd = in.timeline.payloads[0];
  // The tail holds a start code, 00 00 01, then 00 00 03, the very form an escaped sequence takes,
  // and ends in zeros. Each would come back altered if escaping or its removal were left out or
  // done at one end only.
  odd.insert(odd.end(), {0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x00});
  // Twelve files for a video of one frame, so --trim has to drop eleven. All hold the same bytes,
  // which makes the expected payload independent of the order in which the directory is read.
  for (int i = 0; i < 12; ++i) write_bytes((payloads / ("frame_" + std::to_string(i) + ".t35")).string(), odd);
  const std::string out = (dir.path() / "out.hevc").string();
  const ToolRun run = run_tool({"inject", stream_path("single-frame.hevc"), "--metadata", payloads.string(), "--trim",
                                "-o", out});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(frame_payloads(out), Payloads{odd});
  // Searches from the start of the HDR10+ payload to the end of the file. Four bytes are looked
  // for, not three, because the start code of the picture that follows would match 00 00 01 by
  // itself.
  EXPECT_FALSE(contains(read_file(out).substr(read_file(out).find(std::string("\xB5\x00\x3C", 3))),
                        std::string("\0\0\1\0", 4)));
}

}  // namespace
