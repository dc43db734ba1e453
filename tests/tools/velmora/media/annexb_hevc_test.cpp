// Annex B splitting, emulation prevention and SEI walking.
#include <gtest/gtest.h>

#include "media/annexb.h"
#include "media/annexb_stream.h"
#include "media/hevc_access_units.h"
#include "media/hevc_nal.h"
#include "media/metadata_timeline.h"
#include "reference_timeline.h"
#include "media/hevc_sei.h"
#include "media/parse_error.h"
#include "tools/tool_fixtures.h"

namespace {

using namespace velmora_media;
using velmora_test::hex_bytes;

// Writes each unit as "offset:hex", the offset being that of the unit's first byte after its start
// code, so one string checks both place and content: 000001aa01 gives 3:aa01. streamed_unit_hex
// uses the same form, so the results of the two splitters can be compared directly.
std::vector<std::string> unit_hex(const std::vector<uint8_t>& stream) {
  std::vector<std::string> out;
  for (const NalUnit& u : split_annexb(ByteView(stream))) {
    std::string h = std::to_string(u.offset) + ":";
    for (size_t i = 0; i < u.bytes.size; ++i) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", u.bytes[i]);
      h += b;
    }
    out.push_back(h);
  }
  return out;
}

// The offsets can be counted by hand. In the third case 3 bytes of start code, 2 of unit, five
// stray zeros and then 00 00 01 put bb at byte 3 + 2 + 5 + 3 = 13.
TEST(AnnexB, SplitsOnThreeAndFourByteStartCodes) {
  struct Case {
    const char* stream;
    std::vector<std::string> units;
  } cases[] = {
      {"000001aa01", {"3:aa01"}},
      {"00000001aa010000000001bb02", {"4:aa01", "11:bb02"}},
      // Trailing zero bytes before a start code (and at the end) are not data.
      {"000001aa010000000000000001bb020000", {"3:aa01", "13:bb02"}},
      // Bytes before the first start code are skipped; empty units dropped.
      {"ffee000001000001cc", {"8:cc"}},
      // Zero runs inside a unit stay in it: only 00 00 01 ends a unit.
      {"000001aa00000000000024000001bb", {"3:aa00000000000024", "14:bb"}},
      {"", {}},
      {"0000", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(unit_hex(hex_bytes(c.stream)), c.units) << c.stream;
}

// Gives the same strings as unit_hex, but through AnnexbStream, which reads `read_bytes` at a time
// and hands out at most `kept` bytes of a unit. If `cut` is given, it receives one flag per unit,
// in the order of the strings.
std::vector<std::string> streamed_unit_hex(const std::vector<uint8_t>& stream, size_t read_bytes, size_t kept,
                                           std::vector<bool>* cut = nullptr) {
  InputStream in{ByteView(stream)};
  AnnexbStream units(in, read_bytes, kept);
  std::vector<std::string> out;
  NalUnit u;
  // The bytes are turned into text, and cut() is asked, before next() is called again, so nothing
  // depends on what `u` views after that call.
  while (units.next(&u)) {
    std::string h = std::to_string(u.offset) + ":";
    for (size_t i = 0; i < u.bytes.size; ++i) {
      char b[3];
      std::snprintf(b, sizeof b, "%02x", u.bytes[i]);
      h += b;
    }
    out.push_back(h);
    if (cut != nullptr) cut->push_back(units.cut());
  }
  return out;
}

// Read in small pieces, a stream splits as it does whole: start codes and
// zero runs across the edges of the buffer included.
TEST(AnnexB, AStreamReadInPiecesSplitsAsAWholeOne) {
  const char* streams[] = {"000001aa01", "00000001aa010000000001bb02", "000001aa010000000000000001bb020000",
                           "ffee000001000001cc", "000001aa00000000000024000001bb", "", "0000", "000000",
                           "0000010000000001aa", "00000100"};
  for (const char* text : streams) {
    const std::vector<uint8_t> stream = hex_bytes(text);
    // Pieces of 1 put a read edge between every two bytes, so also inside each start code and zero
    // run; 64 takes any of these streams in one read. The limit of 1 << 20 bytes is far above
    // their length, so no unit is cut here.
    for (size_t piece : {1, 2, 3, 4, 5, 7, 64})
      EXPECT_EQ(streamed_unit_hex(stream, piece, 1 << 20), unit_hex(stream)) << text << " in pieces of " << piece;
  }
  for (const char* fixture : {"regular.hevc", "dhdr10-opt.hevc", "invalid-null-byte-seq.hevc", "sei-double-3byte-case.hevc"}) {
    const std::vector<uint8_t> stream = velmora_test::file_bytes(velmora_test::stream_path(fixture));
    // 4093 is prime, so its read edges drift against round sizes and fall at other places in the
    // file than those of 1000.
    for (size_t piece : {size_t{1000}, size_t{4093}, size_t{1} << 20})
      EXPECT_EQ(streamed_unit_hex(stream, piece, 1 << 20), unit_hex(stream)) << fixture << " in pieces of " << piece;
  }
}

// Of a unit longer than the buffer keeps, its start comes out, marked as
// cut, and the next unit follows as ever.
TEST(AnnexB, ALongUnitKeepsItsStartAndTheStreamGoesOn) {
  std::string long_unit = "000001aa";
  for (int i = 0; i < 40; ++i) long_unit += "11";
  // Three units: the long one of 41 bytes, the short bb02, and the long one again. substr(6) drops
  // the six hex digits of the start code, which is written separately in front.
  const std::vector<uint8_t> stream = hex_bytes(long_unit + "000001bb02" + "000001" + long_unit.substr(6));
  for (size_t piece : {1, 3, 8, 100}) {
    std::vector<bool> cut;
    // With 8 bytes kept, aa and seven 11s remain of each long unit. The offsets still count every
    // byte of the stream: 3 + 41 + 3 = 47 for bb, and 47 + 2 + 3 = 52 for the last unit.
    EXPECT_EQ(streamed_unit_hex(stream, piece, 8, &cut),
              (std::vector<std::string>{"3:aa11111111111111", "47:bb02", "52:aa11111111111111"}))
        << "pieces of " << piece;
    // The flag belongs to one unit and does not stick: the short unit between the two cut ones
    // reports false.
    EXPECT_EQ(cut, (std::vector<bool>{true, false, true}));
  }
  // No start code early on: not Annex B, said before reading on.
  const std::vector<uint8_t> none(3 << 20, 0x55);
  // Data without any start code has to throw, unlike the empty and all-zero streams above, which
  // simply give no units.
  EXPECT_THROW(streamed_unit_hex(none, 4096, 1 << 20), ParseError);
}

// A 03 is dropped only when two zeros stand directly before it, and the count of zeros starts
// afresh after each drop. In 80 00 00 03 00 03 the first 03 goes; the second has only one zero
// since then and stays. Without the restart it would be lost as well.
TEST(EmulationPrevention, RemovesEachThirdByteAfterTwoZerosAndRestartsTheCount) {
  struct Case {
    const char* escaped;
    const char* rbsp;
  } cases[] = {
      {"0000030000030000", "000000000000"},  // two in a row: the count restarts after each
      {"00000303", "000003"},              // only the first 03 is an escape
      {"000300000301", "0003000001"},
      {"0000033598", "00003598"},
      {"000003", "0000"},                  // a final escape
      {"800000030003359800", "80000000033598" "00"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> in = hex_bytes(c.escaped);
    EXPECT_EQ(remove_emulation_prevention(ByteView(in)), hex_bytes(c.rbsp)) << c.escaped;
  }
}

// The two header bytes hold a forbidden bit, 6 bits of type, 6 bits of layer id and 3 bits of
// temporal id plus one. 4e is 0 100111 0, so the type is 39; the 01 after it means temporal id 0.
TEST(HevcNalHeader, ReadsTypeLayerAndTemporalIdAndRejectsBrokenHeaders) {
  HevcNalHeader h;
  const std::vector<uint8_t> sei = hex_bytes("4e01");
  ASSERT_TRUE(parse_hevc_nal_header(ByteView(sei), &h));
  EXPECT_EQ(h.type, 39u);
  EXPECT_EQ(h.layer_id, 0u);
  EXPECT_EQ(h.temporal_id, 0u);
  // The layer id spans both bytes: the last bit of 03 is worth 32 and the top five bits of 0b add
  // 1. The low three bits are 3, so the temporal id is 2.
  const std::vector<uint8_t> layered = hex_bytes("030b");  // type 1, layer 33, tid 2
  ASSERT_TRUE(parse_hevc_nal_header(ByteView(layered), &h));
  EXPECT_EQ(h.type, 1u);
  EXPECT_EQ(h.layer_id, 33u);
  EXPECT_EQ(h.temporal_id, 2u);
  // In turn: one byte instead of two, the forbidden bit set, and a temporal id plus one of zero.
  for (const char* bad : {"4e", "ce01", "4e00"}) {
    const std::vector<uint8_t> b = hex_bytes(bad);
    EXPECT_FALSE(parse_hevc_nal_header(ByteView(b), &h)) << bad;
  }
}

// What the tests compare of a message: `offset` counts from the start of the RBSP to the first
// payload byte, so it equals the length of the type and size coding when the message comes first.
struct SeiShape {
  uint32_t type;
  size_t offset;
  size_t size;
};

// Keeps only numbers, so the result does not depend on `rbsp` staying alive. A ParseError passes
// through to the caller, which the test of malformed messages needs.
std::vector<SeiShape> shapes(const std::vector<uint8_t>& rbsp) {
  std::vector<SeiShape> out;
  for (const SeiMessage& m : parse_sei_messages(ByteView(rbsp))) out.push_back({m.payload_type, m.offset, m.payload.size});
  return out;
}

// An SEI RBSP with one message of `type` and `size` bytes of 0x11.
std::vector<uint8_t> one_message(uint32_t type, size_t size) {
  std::vector<uint8_t> rbsp;
  // Each ff stands for 255 and a last byte below 255 ends the number. 300 becomes ff 2d, and 255
  // itself becomes ff 00, because the ending byte is needed even when nothing remains.
  for (uint32_t t = type; ; t -= 255) {
    if (t < 255) { rbsp.push_back(static_cast<uint8_t>(t)); break; }
    rbsp.push_back(0xFF);
  }
  for (size_t s = size; ; s -= 255) {
    if (s < 255) { rbsp.push_back(static_cast<uint8_t>(s)); break; }
    rbsp.push_back(0xFF);
  }
  rbsp.insert(rbsp.end(), size, 0x11);
  // The stop bit and its alignment zeros, which close the RBSP and are not part of the payload.
  rbsp.push_back(0x80);
  return rbsp;
}

// The sizes sit on both sides of the point where one more ff is needed. 510 is coded ff ff 00,
// which with one type byte makes 4 header bytes; type 300 with size 600 takes ff 2d ff ff 5a, so
// 5.
TEST(SeiMessages, PayloadTypeAndSizeCodingAcross255) {
  struct Case {
    uint32_t type;
    size_t size;
    size_t header_bytes;
  } cases[] = {{4, 254, 2}, {4, 255, 3}, {4, 256, 3}, {4, 510, 4}, {254, 1, 2}, {255, 1, 3}, {300, 600, 5}, {4, 0, 2}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> rbsp = one_message(c.type, c.size);
    const std::vector<SeiShape> got = shapes(rbsp);
    ASSERT_EQ(got.size(), 1u) << c.type << "/" << c.size;
    EXPECT_EQ(got[0].type, c.type);
    EXPECT_EQ(got[0].offset, c.header_bytes);
    EXPECT_EQ(got[0].size, c.size);
  }
}

TEST(SeiMessages, WalksSeveralMessagesUpToTheTrailingBits) {
  // The SEI NAL of sei-double-3byte-case.hevc, emulation prevention removed.
  const std::vector<SeiShape> got = shapes(hex_bytes(
      "000b80000000033598000248ac01050011c00068891833c286c41d4c0bb884d03e803d13404202625a00000000"
      "329004271002538000"));
  // The bytes end in 80 00, which could also be read as type 128 with size 0. A count of four
  // shows that the walk takes them as trailing bits and a zero byte instead.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].type, 0u);
  EXPECT_EQ(got[0].size, 11u);
  EXPECT_EQ(got[1].type, 1u);
  EXPECT_EQ(got[1].size, 5u);
  EXPECT_EQ(got[2].type, 137u);
  EXPECT_EQ(got[2].size, 24u);
  EXPECT_EQ(got[3].type, 144u);
  EXPECT_EQ(got[3].size, 4u);
}

// Messages are numbered from 1, and the closing 80 does not count as payload. In the first case
// five bytes follow the header 04 05, but one of them is that 80, so 4 are left. In the second, ff
// 01 codes size 256 and only bb remains.
TEST(SeiMessages, MalformedMessagesAreReportedWithTheirNumber) {
  struct Case {
    const char* rbsp;
    const char* message;
  } cases[] = {
      {"04051122334480", "SEI message 1: payload size 5 exceeds the 4 bytes left in the NAL unit"},
      {"0401aa04ff01bb80", "SEI message 2: payload size 256 exceeds the 1 bytes left in the NAL unit"},
      {"0401aaffff", "SEI message 2: payload type runs past the end of the NAL unit"},
      {"04ff", "SEI message 1: payload size runs past the end of the NAL unit"},
  };
  for (const Case& c : cases) {
    try {
      shapes(hex_bytes(c.rbsp));
      // Reached only if nothing was thrown. It records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.rbsp << " parsed";
    } catch (const ParseError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.rbsp;
    }
  }
}

// Access units handed on as they close give the timeline that collecting
// them all first gives: on whole, repeated and cut streams (a cut leaves
// damage in a unit without a picture).
TEST(HevcAccessUnits, UnitsHandedOnOneByOneGiveTheCollectedTimeline) {
  const std::vector<uint8_t> one = velmora_test::file_bytes(velmora_test::stream_path("regular.hevc"));
  std::vector<uint8_t> repeated;
  for (int i = 0; i < 20; ++i) repeated.insert(repeated.end(), one.begin(), one.end());
  // The length lies inside the fixture, which must therefore stay at least this long.
  const std::vector<uint8_t> cut(one.begin(), one.begin() + 22862);
  const std::vector<uint8_t> dhdr10 = velmora_test::file_bytes(velmora_test::stream_path("dhdr10-opt.hevc"));
  for (const std::vector<uint8_t>* stream : std::vector<const std::vector<uint8_t>*>{&one, &repeated, &cut, &dhdr10}) {
    // Without a callback the frames pile up and finish() returns them all; with one, each frame
    // goes to the builder as its access unit closes. Both objects see the same units in the same
    // order.
    HevcAccessUnits collected(false);
    TimelineBuilder builder;
    HevcAccessUnits handed(false, [&builder](CodedFrame f) { builder.add(std::move(f)); });
    for (const NalUnit& u : split_annexb(ByteView(*stream))) {
      collected.add(u);
      handed.add(u);
    }
    // The last access unit has no successor to close it, so this call must come before
    // builder.finish(), or the timeline would lack its frame.
    handed.finish();
    const MetadataTimeline whole = build_timeline(collected.finish());
    const MetadataTimeline streamed = builder.finish();
    ASSERT_EQ(streamed.frames.size(), whole.frames.size());
    for (size_t f = 0; f < whole.frames.size(); ++f) {
      EXPECT_EQ(streamed.frames[f].payload, whole.frames[f].payload) << "frame " << f;
      EXPECT_EQ(streamed.frames[f].carried, whole.frames[f].carried) << "frame " << f;
      EXPECT_EQ(streamed.frames[f].decode_index, whole.frames[f].decode_index) << "frame " << f;
    }
    // A frame's `payload` is an index into this table, so the equal indexes checked above mean
    // equal metadata only if the tables are equal too.
    EXPECT_TRUE(streamed.payloads == whole.payloads);
    ASSERT_EQ(streamed.damage.size(), whole.damage.size());
    for (size_t d = 0; d < whole.damage.size(); ++d) {
      EXPECT_EQ(streamed.damage[d].frame, whole.damage[d].frame);
      EXPECT_EQ(streamed.damage[d].damage.message, whole.damage[d].damage.message);
    }
  }
}

}  // namespace
