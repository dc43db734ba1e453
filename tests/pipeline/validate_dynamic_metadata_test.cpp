/*
 * Runs validate_dynamic_metadata on blocks that differ in header bytes or length, and checks both
 * of its outputs: the valid flag in the block and the line printed to standard output. A block is
 * accepted when its first six bytes match the expected header and its length is at least 11.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "velmora/velmora.h"

namespace {

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  uint16_t length;
  bool accepted;
};

std::vector<Case> cases() {
  const std::vector<uint8_t> header = {0xB5, 0x00, 0x3C, 0x00, 0x01, 0x04};
  // Changes one byte in a copy of the good header, so each such refusal can be traced to that byte
  // alone.
  auto with = [&](size_t index, uint8_t value) {
    std::vector<uint8_t> b = header;
    b[index] = value;
    return b;
  };
  return {
      {"minimum_length", header, 11, true},
      {"full_block", header, 1025, true},
      {"one_byte_short", header, 10, false},
      {"empty", {}, 0, false},
      {"country_code", with(0, 0xB4), 11, false},
      {"provider_code_high", with(1, 0x01), 11, false},
      {"provider_code_3b", with(2, 0x3B), 11, false},
      {"oriented_code_high", with(3, 0x01), 11, false},
      {"oriented_code_low", with(4, 0x02), 11, false},
      {"application_3", with(5, 0x03), 11, false},
      // The application version is not tested.
      {"any_version", [&] { auto b = header; b.push_back(0xFF); return b; }(), 11, true},
  };
}

TEST(ValidateDynamicMetadata, AcceptsOnlyTheHdr10PlusHeader) {
  for (const Case& c : cases()) {
    DynamicMetadataBlock block;
    // The filler gives every byte the case does not set a known nonzero value, which lets
    // payload[20] show a stray write.
    std::memset(&block, 0xAA, sizeof block);
    // The empty case is skipped because its vector may return a null pointer, which memcpy must
    // not be given even for zero bytes.
    if (!c.bytes.empty()) std::memcpy(block.payload, c.bytes.data(), c.bytes.size());
    block.length = c.length;
    // Start from the opposite verdict: the flag is rewritten every time.
    block.valid = c.accepted ? 0 : 1;
    testing::internal::CaptureStdout();
    validate_dynamic_metadata(&block);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(block.valid, c.accepted ? 1 : 0) << c.name;
    EXPECT_EQ(out, c.accepted ? "validData = TRUE\n" : "validData = FALSE!\n") << c.name;
    EXPECT_EQ(block.payload[20], 0xAA) << "payload untouched";
    EXPECT_EQ(block.length, c.length);
  }
}

}  // namespace
