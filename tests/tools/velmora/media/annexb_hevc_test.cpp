// Annex B splitting, emulation prevention and SEI walking.
#include <gtest/gtest.h>

#include "media/annexb.h"
#include "media/hevc_nal.h"
#include "media/hevc_sei.h"
#include "media/parse_error.h"
#include "tools/tool_fixtures.h"

namespace {

using namespace velmora_media;
using velmora_test::hex_bytes;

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

TEST(HevcNalHeader, ReadsTypeLayerAndTemporalIdAndRejectsBrokenHeaders) {
  HevcNalHeader h;
  const std::vector<uint8_t> sei = hex_bytes("4e01");
  ASSERT_TRUE(parse_hevc_nal_header(ByteView(sei), &h));
  EXPECT_EQ(h.type, 39u);
  EXPECT_EQ(h.layer_id, 0u);
  EXPECT_EQ(h.temporal_id, 0u);
  const std::vector<uint8_t> layered = hex_bytes("030b");  // type 1, layer 33, tid 2
  ASSERT_TRUE(parse_hevc_nal_header(ByteView(layered), &h));
  EXPECT_EQ(h.type, 1u);
  EXPECT_EQ(h.layer_id, 33u);
  EXPECT_EQ(h.temporal_id, 2u);
  for (const char* bad : {"4e", "ce01", "4e00"}) {
    const std::vector<uint8_t> b = hex_bytes(bad);
    EXPECT_FALSE(parse_hevc_nal_header(ByteView(b), &h)) << bad;
  }
}

struct SeiShape {
  uint32_t type;
  size_t offset;
  size_t size;
};

std::vector<SeiShape> shapes(const std::vector<uint8_t>& rbsp) {
  std::vector<SeiShape> out;
  for (const SeiMessage& m : parse_sei_messages(ByteView(rbsp))) out.push_back({m.payload_type, m.offset, m.payload.size});
  return out;
}

// An SEI RBSP with one message of `type` and `size` bytes of 0x11.
std::vector<uint8_t> one_message(uint32_t type, size_t size) {
  std::vector<uint8_t> rbsp;
  for (uint32_t t = type; ; t -= 255) {
    if (t < 255) { rbsp.push_back(static_cast<uint8_t>(t)); break; }
    rbsp.push_back(0xFF);
  }
  for (size_t s = size; ; s -= 255) {
    if (s < 255) { rbsp.push_back(static_cast<uint8_t>(s)); break; }
    rbsp.push_back(0xFF);
  }
  rbsp.insert(rbsp.end(), size, 0x11);
  rbsp.push_back(0x80);
  return rbsp;
}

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
      ADD_FAILURE() << c.rbsp << " parsed";
    } catch (const ParseError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.rbsp;
    }
  }
}

}  // namespace
