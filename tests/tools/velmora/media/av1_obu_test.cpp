// AV1 OBU splitting, HDR10+ metadata OBUs, raw OBU and IVF streams.
#include <gtest/gtest.h>

#include "media/av1_obu.h"
#include "media/metadata_timeline.h"
#include "reference_timeline.h"
#include "media/parse_error.h"
#include "tools/tool_fixtures.h"

namespace {

using namespace velmora_media;
using velmora_test::hex_bytes;

// The hex of one HDR10+ T.35 message of 20 bytes, without the metadata type before it or the
// trailing bits after it; t35_obu adds both.
const char kPayload[] = "b5003c0001040140000fa0000000000000000024";

// Joins byte strings by copying them, so literals and temporaries can be listed in the braces
// without outliving the call.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An OBU with a size field; `extension` adds an extension byte.
std::vector<uint8_t> obu(unsigned type, const std::vector<uint8_t>& payload, bool extension = false) {
  // The header byte holds the type in bits 3 to 6, the extension flag 0x04 and the flag 0x02 for a
  // size field. A frame OBU, type 6, thus starts with 0x32, and with 0x36 when it has an
  // extension.
  std::vector<uint8_t> out{static_cast<uint8_t>((type << 3) | (extension ? 0x04 : 0) | 0x02)};
  if (extension) out.push_back(0x08);
  // The size is written as leb128, 7 bits a byte with the lowest first, and 0x80 set while more
  // follow: 300 becomes ac 02. The loop tests for zero only after writing, so an empty payload
  // still gets its one size byte. The extension byte is not counted.
  for (size_t n = payload.size();;) {
    out.push_back(static_cast<uint8_t>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
    n >>= 7;
    if (n == 0) break;
  }
  return cat({out, payload});
}

// Wraps a T.35 message in a metadata OBU, type 5: metadata type 4 in front and 0x80, the trailing
// bits, behind.
std::vector<uint8_t> t35_obu(const std::string& t35_hex, bool extension = false) {
  return obu(5, cat({{0x04}, hex_bytes(t35_hex), {0x80}}), extension);
}

// A temporal delimiter, type 2 with a size field of 0. Each temporal unit built here starts with
// it, which shifts what follows by 2 bytes.
const std::vector<uint8_t> kTd = {0x12, 0x00};
const std::vector<uint8_t> kFrame = obu(6, hex_bytes("0102030405"));

// Only a metadata OBU with metadata type 4 and the HDR10+ provider counts. Each case that must not
// be found changes just one of these: the provider, the metadata type or the OBU type.
TEST(Av1Obu, TakesTheHdr10PlusT35PayloadWithoutTrailingBits) {
  struct Case {
    std::vector<uint8_t> unit;
    bool found;
  } cases[] = {
      {cat({kTd, t35_obu(kPayload), kFrame}), true},
      {cat({kTd, t35_obu(kPayload, true), kFrame}), true},        // with an extension header
      {cat({kTd, obu(5, cat({{0x04}, hex_bytes(kPayload), {0x80, 0x00, 0x00}})), kFrame}), true},  // zero padding
      {cat({kTd, t35_obu("b5003b0001040140"), kFrame}), false},   // another provider
      {cat({kTd, obu(5, cat({{0x01}, hex_bytes("03e80190"), {0x80}})), kFrame}), false},  // HDR CLL
      {cat({kTd, obu(4, cat({{0x04}, hex_bytes(kPayload), {0x80}})), kFrame}), false},    // not a metadata OBU
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CodedFrame f = av1_temporal_unit(ByteView(cases[i].unit), 100);
    ASSERT_EQ(f.payload.has_value(), cases[i].found) << "case " << i;
    if (f.payload) {
      // The payload's own trailing zero bytes stay; only the 0x80 and what follows go.
      EXPECT_EQ(*f.payload, hex_bytes(kPayload)) << "case " << i;
      // The unit is said to start at byte 100 and the delimiter takes 2, so the position is that
      // of the metadata OBU's header, not of the T.35 bytes inside it.
      EXPECT_EQ(f.payload_position, 102u);
    }
  }
}

TEST(Av1Obu, MultiByteSizesAndAnOBUWithoutSizeField) {
  // Above 127 bytes, so that the size field needs two bytes.
  const std::vector<uint8_t> big(300, 0x55);
  std::vector<uint8_t> unit = cat({kTd, obu(6, big), t35_obu(kPayload)});
  // 0x30 is type 6 without the 0x02 flag. Such an OBU has no length of its own, so it can only
  // stand last in a unit.
  unit.push_back(0x30);  // a frame OBU without a size field runs to the end
  unit.insert(unit.end(), {1, 2, 3});
  const std::vector<Obu> obus = split_obus(ByteView(unit));
  ASSERT_EQ(obus.size(), 4u);
  EXPECT_EQ(obus[1].payload.size, 300u);
  EXPECT_EQ(obus[1].offset, 2u);
  // The delimiter's 2 bytes, then one header byte, two size bytes and the 300 of payload put the
  // metadata OBU at byte 305.
  EXPECT_EQ(obus[2].offset, 2u + 1 + 2 + 300);
  EXPECT_EQ(obus[3].payload.size, 3u);
  EXPECT_TRUE(av1_temporal_unit(ByteView(unit), 0).payload.has_value());
}

// Offsets count from the start of the bytes given, so the delimiter puts the broken OBU at byte 2.
// 0x80 promises another size byte that never comes; in the last case all eight bytes ask for a
// further one, and leb128 allows no more than eight.
TEST(Av1Obu, MalformedUnitsAreReportedWithTheOBUOffset) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {cat({kTd, {0x32, 0x09, 1, 2}}), "OBU at byte 2: obu_size 9 exceeds the 2 bytes left"},
      {cat({kTd, {0x32, 0x80}}), "OBU at byte 2: malformed or truncated obu_size"},
      {cat({kTd, {0x92, 0x00}}), "OBU at byte 2: forbidden bit set"},
      {cat({kTd, {0x36}}), "OBU at byte 2: extension header runs past the end"},
      {{0x32, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "OBU at byte 0: malformed or truncated obu_size"},
  };
  for (const Case& c : cases) {
    try {
      split_obus(ByteView(c.bytes));
      ADD_FAILURE() << c.message;
    } catch (const ParseError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Av1Obu, RawStreamSplitsTemporalUnitsAtDelimiters) {
  const std::vector<uint8_t> seq = obu(1, hex_bytes("0000000240"));
  const std::vector<uint8_t> stream =
      cat({kTd, seq, t35_obu(kPayload), kFrame, kTd, kFrame, kTd, t35_obu("b5003c00010401"), kFrame});
  ASSERT_TRUE(looks_like_av1_obu_stream(ByteView(stream)));
  const std::vector<CodedFrame> frames = read_av1_obu_stream(ByteView(stream));
  // Three delimiters make three units, whatever number of OBUs stands between them.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[0].payload.has_value());
  EXPECT_FALSE(frames[1].payload.has_value());
  ASSERT_TRUE(frames[2].payload.has_value());
  EXPECT_EQ(*frames[2].payload, hex_bytes("b5003c00010401"));
  // A unit's position is that of its delimiter, so the second one starts after the sum of
  // everything in the first.
  EXPECT_EQ(frames[1].position, kTd.size() + seq.size() + t35_obu(kPayload).size() + kFrame.size());

  // The same kinds of OBU without a delimiter in front belong to no temporal unit, so reading has
  // to throw rather than make up a frame.
  const std::vector<uint8_t> no_delimiter = cat({seq, kFrame});
  EXPECT_THROW(read_av1_obu_stream(ByteView(no_delimiter)), ParseError);
}

// A frame's first HDR10+ payload is its own; a later one is counted, and
// kept aside for checks when it differs; the timeline tells which frame.
TEST(Av1Obu, ASecondDifferentPayloadInAFrameIsKeptAsideAndTheFirstUsed) {
  // Differs from kPayload in the last byte alone, so only a comparison of the whole payload tells
  // them apart.
  const char kOther[] = "b5003c0001040140000fa0000000000000000099";
  const std::vector<uint8_t> stream = cat({kTd, kFrame, kTd, t35_obu(kPayload), t35_obu(kPayload), kFrame, kTd,
                                           t35_obu(kPayload), t35_obu(kOther), kFrame});
  const std::vector<CodedFrame> frames = read_av1_obu_stream(ByteView(stream));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].ignored_payloads, 1u);
  EXPECT_TRUE(frames[1].other_payloads.empty());  // the same again
  EXPECT_EQ(*frames[2].payload, hex_bytes(kPayload));
  ASSERT_EQ(frames[2].other_payloads.size(), 1u);
  EXPECT_EQ(frames[2].other_payloads[0].second, hex_bytes(kOther));
  // Points at the header of the second metadata OBU, counted from the start of the stream rather
  // than of its unit.
  const uint64_t second_at = frames[2].position + kTd.size() + t35_obu(kPayload).size();
  EXPECT_EQ(frames[2].other_payloads[0].first, second_at);

  const MetadataTimeline timeline = build_timeline(frames);
  ASSERT_EQ(timeline.other_payloads.size(), 1u);
  EXPECT_EQ(timeline.other_payloads[0].frame, 2u);
  EXPECT_EQ(timeline.other_payloads[0].position, second_at);
}

// Builds an IVF file: a 32-byte file header, then for each frame a 12-byte header with the size in
// 4 bytes and the timestamp in 8, both lowest byte first, followed by the unit.
std::vector<uint8_t> ivf(const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& frames) {
  std::vector<uint8_t> out = hex_bytes("444b4946000020004156303140004000180000000100000004000000000000000");
  // Fixes the header at exactly 32 bytes, on which the offsets expected in the tests below rest.
  out.resize(32, 0);
  for (const auto& [pts, unit] : frames) {
    const uint32_t size = static_cast<uint32_t>(unit.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(pts >> (8 * i)));
    out.insert(out.end(), unit.begin(), unit.end());
  }
  return out;
}

TEST(Ivf, FramesAreTemporalUnitsKeyedByTimestamp) {
  const std::vector<uint8_t> file = ivf({{0, cat({kTd, t35_obu(kPayload), kFrame})}, {1, cat({kTd, kFrame})}});
  const std::vector<CodedFrame> frames = read_ivf(ByteView(file));
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].payload.has_value());
  // The file header of 32 bytes plus the frame header of 12: the position is that of the unit
  // itself.
  EXPECT_EQ(frames[0].position, 44u);
  EXPECT_EQ(frames[1].order->minor, 1);
}

// Cutting at 40 leaves 8 of the 12 frame header bytes. Setting byte 32, the low byte of the size,
// to 0x40 claims 64 bytes where the delimiter's 2 and the frame OBU's 7 make 9. A fault inside a
// unit is reported with the unit's place in the file and the OBU's place in the unit.
TEST(Ivf, TruncatedOrLyingFramesAreReportedInFileBytes) {
  std::vector<uint8_t> file = ivf({{0, cat({kTd, kFrame})}});
  std::vector<uint8_t> cut = file;
  cut.resize(40);
  std::vector<uint8_t> lying = file;
  lying[32] = 0x40;
  std::vector<uint8_t> bad_obu = ivf({{0, {0x12, 0x00, 0x32, 0x7f}}});
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {cut, "byte 32: IVF frame header runs past the end"},
      {lying, "byte 32: IVF frame size 64 exceeds the 9 bytes left"},
      {bad_obu, "temporal unit at byte 44: OBU at byte 2: obu_size 127 exceeds the 0 bytes left"},
  };
  for (const Case& c : cases) {
    try {
      read_ivf(ByteView(c.bytes));
      ADD_FAILURE() << c.message;
    } catch (const ParseError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
