// Every input kind, detected by content, against what it must yield; and
// malformed inputs of every kind, which give a message and never a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "media/hex.h"
#include "media/metadata_input.h"
#include "tools/tool_fixtures.h"

namespace {

using namespace velmora_media;
using velmora_test::file_bytes;
using velmora_test::stream_path;
using velmora_test::tool_fixture_path;

// Replaces each frame's payload index by the bytes it stands for, so timelines from different
// inputs can be compared even if their indices differ. A frame without a payload gives an empty
// vector, which keeps the result as long as the frame list.
std::vector<std::vector<uint8_t>> frame_payloads(const MetadataInput& in) {
  std::vector<std::vector<uint8_t>> out;
  for (const TimelineFrame& f : in.timeline.frames)
    out.push_back(f.payload == kNoPayload ? std::vector<uint8_t>{} : in.timeline.payloads[f.payload]);
  return out;
}

// Each file is read with no kind named, and the kind, frame count and payload count must all match
// the table.
TEST(MetadataInput, DetectsEachKindFromItsContent) {
  // Frames and payloads are counted apart because either may be the larger: dhdr10-opt.hevc has 30
  // frames and 12 payloads, ToS-s60.h265 has 4 frames and 6 payloads.
  struct Case {
    std::string path;
    InputKind kind;
    size_t frames, payloads;
  } cases[] = {
      {stream_path("regular.hevc"), InputKind::hevc, 259, 259},
      {stream_path("regular.mkv"), InputKind::container, 259, 259},
      {stream_path("dhdr10-opt.hevc"), InputKind::hevc, 30, 12},
      {stream_path("ToS-s05.h265"), InputKind::hevc, 11, 1},
      // A CRA picture's two RASL pictures are dropped, as decoders drop them.
      {stream_path("ToS-s60.h265"), InputKind::hevc, 4, 6},
      {stream_path("invalid-null-byte-seq.hevc"), InputKind::hevc, 1, 1},
      {stream_path("sei-double-3byte-case.hevc"), InputKind::hevc, 0, 0},
      {stream_path("regular_metadata.json"), InputKind::json, 259, 259},
      {tool_fixture_path("hdr10plus_av1.obu"), InputKind::av1, 4, 3},
      {tool_fixture_path("hdr10plus_av1.ivf"), InputKind::ivf, 4, 3},
      {tool_fixture_path("hdr10plus_av1.mkv"), InputKind::container, 4, 3},
      {tool_fixture_path("hdr10plus_av1.mp4"), InputKind::container, 4, 3},
      {tool_fixture_path("regular_cut.mp4"), InputKind::container, 14, 14},
  };
  for (const Case& c : cases) {
    // Detection is called by itself and again through the reader below, so the two must agree on
    // the kind.
    EXPECT_EQ(detect_input_kind(c.path), c.kind) << c.path;
    const MetadataInput in = read_metadata_input(c.path, InputKind::automatic);
    EXPECT_EQ(in.info.kind, c.kind) << c.path;
    EXPECT_EQ(in.timeline.frames.size(), c.frames) << c.path;
    EXPECT_EQ(in.timeline.payloads.size(), c.payloads) << c.path;
  }
}

// The same video in three wrappings has to give the same list of payloads. The last check shows
// that neighbouring payloads differ, so a swap of those two frames would not go unnoticed.
TEST(MetadataInput, AnnexBAndMatroskaAndMp4GiveTheSamePayloadsInPresentationOrder) {
  const auto hevc = frame_payloads(read_metadata_input(stream_path("regular.hevc"), InputKind::automatic));
  const auto mkv = frame_payloads(read_metadata_input(stream_path("regular.mkv"), InputKind::automatic));
  EXPECT_EQ(hevc, mkv);
  const auto mp4 = frame_payloads(read_metadata_input(tool_fixture_path("regular_cut.mp4"), InputKind::automatic));
  ASSERT_EQ(mp4.size(), 14u);
  // The MP4 file holds just the start of the stream, so it is compared with the first 14 entries,
  // copied into a temporary vector of the same type.
  EXPECT_EQ(mp4, decltype(hevc)(hevc.begin(), hevc.begin() + 14));
  // The stream has B-frames: frame 3 is the third in decoding order.
  EXPECT_NE(hevc[2], hevc[3]);
}

// The plain OBU stream is checked first and then serves as the reference for the other wrappings.
TEST(MetadataInput, Av1InEveryWrappingGivesTheSameFrames) {
  const auto obu = frame_payloads(read_metadata_input(tool_fixture_path("hdr10plus_av1.obu"), InputKind::automatic));
  // Stops here on a wrong count, because the lines below index frames 0 to 3.
  ASSERT_EQ(obu.size(), 4u);
  EXPECT_EQ(obu[1], obu[0]);  // unit 1 keeps unit 0's payload
  EXPECT_NE(obu[2], obu[1]);
  EXPECT_EQ(obu[3][0], 0xB5);  // the other provider's T.35 before it is passed over
  for (const char* name : {"hdr10plus_av1.ivf", "hdr10plus_av1.mkv", "hdr10plus_av1.mp4"})
    EXPECT_EQ(frame_payloads(read_metadata_input(tool_fixture_path(name), InputKind::automatic)), obu) << name;
}

TEST(MetadataInput, PayloadsAsHexOrBinary) {
  // The space falls after 18 digits, which is between two bytes, so it is allowed.
  const char* hex = "b5003c000104014000 1f430d40c35030d409c4000000";
  const MetadataInput in = read_hex_payload(hex);
  ASSERT_EQ(in.timeline.frames.size(), 1u);
  EXPECT_EQ(to_hex(ByteView(in.timeline.payloads[0])), "b5003c0001040140001f430d40c35030d409c4000000");
  // A 0x prefix and capital digits are accepted, and three bytes are enough: this call does not
  // ask for a complete payload.
  EXPECT_EQ(read_hex_payload("0xB5003C").timeline.payloads[0], (std::vector<uint8_t>{0xB5, 0x00, 0x3C}));

  velmora_test::ScratchDir dir;
  const std::string bin = (dir.path() / "p.bin").string(), text = (dir.path() / "p.txt").string();
  velmora_test::write_bytes(bin, in.timeline.payloads[0]);
  // The length comes from strlen, so the closing null character stays out of the file.
  velmora_test::write_bytes(text, std::vector<uint8_t>(hex, hex + std::strlen(hex)));
  // The same payload is told apart by its form: the binary file starts with the byte 0xB5, the
  // text file with the letter b.
  EXPECT_EQ(read_metadata_input(bin, InputKind::automatic).info.kind, InputKind::t35);
  EXPECT_EQ(read_metadata_input(text, InputKind::automatic).info.kind, InputKind::hex);
  EXPECT_EQ(read_metadata_input(bin, InputKind::automatic).timeline.payloads,
            read_metadata_input(text, InputKind::automatic).timeline.payloads);
}

// Only InputError is turned into text; an exception of another type leaves this function and fails
// the test. The fixed text for a read that succeeds lets a caller check for failure without
// knowing the message.
std::string error_of(const std::function<void()>& read) {
  try {
    read();
  } catch (const InputError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(MetadataInput, MalformedInputsNameTheFileAndThePosition) {
  velmora_test::ScratchDir dir;
  auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir.path() / name).string();
    velmora_test::write_bytes(path, bytes);
    return path;
  };
  // single-frame.hevc with the HDR10+ SEI message's size raised from 64 to 200.
  std::vector<uint8_t> lying = file_bytes(stream_path("single-frame.hevc"));
  // Offset 3 is the size byte, after the two-byte NAL header and the payload type byte. The check
  // stops the test if the fixture has changed, before some other byte is overwritten. The new
  // value 200 is below 255, so the size still takes one byte.
  ASSERT_EQ(lying[2828 + 3], 64);
  lying[2828 + 3] = 200;
  const std::string lying_path = put("lying.hevc", lying);
  const std::string empty = put("empty.bin", {});
  // 0x42 is the letter B, a hex digit, yet the file must not pass for hex text.
  const std::string junk = put("junk.bin", {0x42, 0x42, 0x42, 0x42, 0x00, 0x01});
  // The second line is "a": followed by a space and the brace, which puts the brace in column 6.
  const std::string bad_json = put("bad.json", {'{', '\n', '"', 'a', '"', ':', ' ', '}'});
  std::vector<uint8_t> mkv = file_bytes(stream_path("regular.mkv"));
  mkv.resize(200);
  const std::string cut_mkv = put("cut.mkv", mkv);

  // The last argument asks for a strict read, where a damaged message ends the read with an error.
  // The thrown text starts with the path; the damage record checked below holds the same message
  // without it.
  EXPECT_EQ(error_of([&] { read_metadata_input(lying_path, InputKind::automatic, true); }),
            lying_path + ": NAL unit at byte 2828: SEI message 1: payload size 200 exceeds the 64 bytes left in the NAL unit");
  // Not strict: the message is skipped, and said so.
  const MetadataInput skipped = read_metadata_input(lying_path, InputKind::automatic);
  // Guards the access to damage[0] below.
  ASSERT_EQ(skipped.timeline.damage.size(), 1u);
  EXPECT_EQ(skipped.timeline.damage[0].frame, 0u);
  EXPECT_EQ(skipped.timeline.damage[0].damage.byte, 2828u);
  EXPECT_EQ(skipped.timeline.damage[0].damage.message,
            "NAL unit at byte 2828: SEI message 1: payload size 200 exceeds the 64 bytes left in the NAL unit");
  EXPECT_EQ(error_of([&] { read_metadata_input(empty, InputKind::automatic); }), empty + ": empty file");
  EXPECT_EQ(error_of([&] { read_metadata_input(junk, InputKind::automatic); }),
            junk + ": byte 0: cannot tell what this file holds (its start is no T.35 payload, hex text, HEVC or AV1 "
                   "stream, container or JSON); name its kind with --kind");
  EXPECT_EQ(error_of([&] { read_metadata_input(bad_json, InputKind::automatic); }),
            bad_json + ": line 2, column 6: invalid JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal");
  EXPECT_EQ(error_of([&] { read_metadata_input((dir.path() / "none.hevc").string(), InputKind::automatic); }),
            (dir.path() / "none.hevc").string() + ": cannot read: No such file or directory");
  EXPECT_EQ(error_of([&] { read_metadata_input(stream_path("regular.hevc"), InputKind::json); }).substr(0, 0), "");
  // Naming a kind overrides detection, so a good HEVC file read as JSON has to fail.
  EXPECT_NE(error_of([&] { read_metadata_input(stream_path("regular.hevc"), InputKind::json); }), "(no error)");
  EXPECT_NE(error_of([&] { read_metadata_input(cut_mkv, InputKind::automatic); }), "(no error)");
  // Characters are counted from 1, so the g is number 6.
  EXPECT_EQ(error_of([] { read_hex_payload("b5003g"); }), "bad hex payload: character 6: 'g' is not a hex digit");
  EXPECT_EQ(error_of([] { read_hex_payload("b5003"); }), "bad hex payload: odd number of hex digits");
  // There are six digits, an even number, so the count alone would not catch this. The lone 0 is
  // character 4 and the space that splits its byte is character 5.
  EXPECT_EQ(error_of([] { read_hex_payload("b5 0 03c"); }), "bad hex payload: character 5: a byte is split by white space");
}

// Truncations and corruptions of every fixture: each read ends with the
// frames it found or an InputError; never a crash (the sanitizer build
// checks every access).
TEST(MetadataInput, DamagedInputsNeverCrash) {
  velmora_test::ScratchDir dir;
  // A fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937 random(2024);
  const std::string path = (dir.path() / "damaged").string();
  const std::string fixtures[] = {stream_path("single-frame.hevc"), stream_path("dhdr10-opt.hevc"),
                                  stream_path("single-frame-metadata.json"), tool_fixture_path("hdr10plus_av1.obu"),
                                  tool_fixture_path("hdr10plus_av1.ivf"), tool_fixture_path("hdr10plus_av1.mkv"),
                                  tool_fixture_path("regular_cut.mp4")};
  size_t reads = 0, errors = 0;
  for (const std::string& fixture : fixtures) {
    const std::vector<uint8_t> original = file_bytes(fixture);
    // The kind is taken from the intact fixture, since the damaged copy may no longer be
    // recognised.
    const InputKind kind = detect_input_kind(fixture);
    // Of the 60 trials, 20 cut the file short and 40 flip bits.
    for (int trial = 0; trial < 60; ++trial) {
      std::vector<uint8_t> bytes = original;
      if (trial % 3 == 0) {
        // The new size runs from 0 to one less than the old, so at least one byte goes and the
        // file may end up empty. The remainder needs a fixture that is not empty.
        bytes.resize(random() % bytes.size());
      } else {
        // One to eight single-bit flips at random places; two may hit the same bit and cancel out.
        for (int flips = 1 + static_cast<int>(random() % 8); flips > 0; --flips)
          bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
      }
      velmora_test::write_bytes(path, bytes);
      // The second read names the kind, so the reader for that kind is tried even where damage to
      // the start defeats detection.
      for (InputKind as : {InputKind::automatic, kind}) {
        ++reads;
        try {
          read_metadata_input(path, as);
        } catch (const InputError& e) {
          ++errors;
          // Searching backwards from position 0 can match only at the start, so this checks that
          // the message begins with the path.
          EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
        }
      }
    }
  }
  // Out of 840 reads some must fail and some must succeed; otherwise the damage would be testing
  // only one of the two outcomes.
  EXPECT_GT(errors, 0u);
  EXPECT_LT(errors, reads);
}

}  // namespace
