/*
 * Tests the bit reader by feeding it short byte strings and checking both the values returned and
 * the bookkeeping left behind. Reader ties bit_fifo_initialize and bit_fifo_free to a scope, and
 * its expect_position() checks the cursor after a read. Fixed cases cover bit order, sign
 * extension, empty input, underflow and odd counts. The final test compares random reads with
 * reference_read, a plain bit-by-bit implementation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <vector>

#include "platform/logging.h"
#include "support/log_capture.h"
#include "support/log_level.h"
#include "velmora/bit_fifo.h"

namespace {

using velmora_test::LogCapture;

using velmora_test::LogLevel;

struct Reader {
  bit_fifo_s fifo{};
  explicit Reader(const std::vector<uint8_t>& bytes) {
    bit_fifo_initialize(&fifo, bytes.data(), static_cast<int>(bytes.size()));
  }
  ~Reader() { bit_fifo_free(&fifo); }
  // Checks the reader's invariant along with the cursor: bits left plus bits read equal the
  // initial size, all three counted in bits.
  void expect_position(int32_t read_ptr) const {
    EXPECT_EQ(fifo.read_ptr, read_ptr);
    EXPECT_EQ(fifo.fullness + fifo.read_ptr, fifo.initsize);
  }
};

TEST(BitFifo, InitialisesFromACopy) {
  std::vector<uint8_t> bytes = {0xA5, 0x3C};
  Reader r(bytes);
  bytes[0] = 0;  // the reader must not look at the caller's bytes again
  EXPECT_NE(r.fifo.buffer, bytes.data());
  EXPECT_EQ(r.fifo.initsize, 16);
  EXPECT_EQ(r.fifo.fullness, 16);
  r.expect_position(0);
  EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 4, 0), 0xA);
}

// The bytes are 1010 0101 0011 1100 in binary. The 8-bit read starts in the middle of the first
// byte and joins 0101 and 0011 into 0x53.
TEST(BitFifo, ReadsMostSignificantBitFirst) {
  Reader r({0xA5, 0x3C});
  EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 4, 0), 0xA);
  r.expect_position(4);
  EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 8, 0), 0x53);
  r.expect_position(12);
  EXPECT_EQ(r.fifo.fullness, 4);
  EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 4, 0), 0xC);
  r.expect_position(16);
  EXPECT_EQ(r.fifo.fullness, 0);
}

// A nonzero switch copies the field's first bit into the bits above it; at 32 bits there are none,
// so both settings agree. In the last case the top 31 bits of 0x80000001 are 0x40000000, and
// filling bit 31 gives 0xC0000000. Its switch of 7 shows that values other than 1 also turn
// extension on.
TEST(BitFifo, SignExtension) {
  const struct {
    std::vector<uint8_t> bytes;
    int bits;
    int sign;
    uint32_t expected;
  } cases[] = {
      {{0x12, 0x34, 0x56, 0x78}, 32, 0, 0x12345678u},
      {{0x12, 0x34, 0x56, 0x78}, 32, 1, 0x12345678u},
      {{0x87, 0x65, 0x43, 0x21}, 32, 1, 0x87654321u},
      {{0x87, 0x65, 0x43, 0x21}, 32, 0, 0x87654321u},
      {{0xF0}, 4, 1, 0xFFFFFFFFu},
      {{0xF0}, 4, 0, 15u},
      {{0x70}, 4, 1, 7u},
      {{0x80}, 1, 1, 0xFFFFFFFFu},
      {{0x80, 0x00, 0x00, 0x01}, 31, 7, 0xC0000000u},
  };
  for (const auto& c : cases) {
    Reader r(c.bytes);
    EXPECT_EQ(static_cast<uint32_t>(bit_fifo_get_bits(&r.fifo, c.bits, c.sign)), c.expected)
        << c.bits << " bits, switch " << c.sign;
  }
}

TEST(BitFifo, EmptyReader) {
  LogLevel level(2);
  LogCapture log;
  Reader r({});
  // Empty input still gets a buffer, which sets it apart from a failed allocation, where the
  // buffer is null.
  EXPECT_NE(r.fifo.buffer, nullptr);
  EXPECT_EQ(r.fifo.initsize, 0);
  r.expect_position(0);
  EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 0, 0), 0);
  EXPECT_TRUE(log.lines().empty()) << "a 0-bit request is no underflow";
  EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 1, 0), 0);
  EXPECT_EQ(log.lines().size(), 2u);
  r.expect_position(0);
}

// After 12 of 16 bits, 4 remain: asking for exactly 4 is fine, 5 is too many, and a negative count
// does not fail. The query itself moves nothing.
TEST(BitFifo, DepthFailure) {
  Reader r({0xFF, 0xFF});
  bit_fifo_get_bits(&r.fifo, 12, 0);
  EXPECT_FALSE(bit_fifo_depth_failure(&r.fifo, 4));
  EXPECT_TRUE(bit_fifo_depth_failure(&r.fifo, 5));
  EXPECT_FALSE(bit_fifo_depth_failure(&r.fifo, -1));
  r.expect_position(12);
}

TEST(BitFifo, UnderflowConsumesNothingAndLogsAtLevelTwo) {
  for (int32_t level : {0, 1, 2}) {
    LogLevel set(level);
    LogCapture log;
    Reader r({0xA5, 0x3C});
    bit_fifo_get_bits(&r.fifo, 12, 0);
    EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 5, 0), 0);
    EXPECT_EQ(r.fifo.fullness, 4);
    r.expect_position(12);
    EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 4, 0), 0xC) << "a smaller request still succeeds";

    const auto lines = log.lines();
    if (level < 2) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    // One underflow yields two lines: the error, then the reader's state at that moment. The state
    // shows 4 bits left of 16, so the failed request took none.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
      EXPECT_EQ(line.priority, 4);
      EXPECT_EQ(line.tag, "ZEV");
    }
    EXPECT_TRUE(std::regex_match(
        lines[0].text,
        std::regex("bit_fifo_get_bits\\(\\):[0-9]+ ############   ERROR in metadata parsing:  "
                   "bit_fifo underflow\n")))
        << lines[0].text;
    EXPECT_TRUE(std::regex_match(
        lines[1].text, std::regex("bit_fifo_get_bits\\(\\):[0-9]+ fullness = 4, num_bits = 5, "
                                  "read_ptr = 12, initsize = 16\n")))
        << lines[1].text;
  }
}

// Cases no caller inside the library produces, with the answers chosen for
// them: a negative count is an empty string, and a request above 32 bits
// consumes all its bits and keeps the last 32, as a 32-bit shift register
// fed bit by bit would.
TEST(BitFifo, NegativeCountAndWideRequests) {
  bit_fifo_s empty{};
  const unsigned char unused = 0xFF;
  // The pointer is valid but its byte must not be used: a count of -5 has to leave no bits to
  // read.
  bit_fifo_initialize(&empty, &unused, -5);
  EXPECT_EQ(empty.initsize, 0);
  EXPECT_EQ(empty.fullness, 0);
  EXPECT_EQ(bit_fifo_get_bits(&empty, 1, 0), 0);
  bit_fifo_free(&empty);

  Reader r({0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A});
  // The 40 bits are FF 12 34 56 78. The leading FF is shifted out, and although the field's first
  // bit is 1, the sign switch changes nothing at this width.
  EXPECT_EQ(static_cast<uint32_t>(bit_fifo_get_bits(&r.fifo, 40, 1)), 0x12345678u);
  r.expect_position(40);
  EXPECT_EQ(bit_fifo_get_bits(&r.fifo, 8, 0), 0x9A);
}

// Bit-by-bit reading as the format defines it, for comparison with the
// reader's byte-wise loop.
uint32_t reference_read(const std::vector<uint8_t>& bytes, int32_t* pos, int bits, int sign) {
  uint32_t value = 0;
  int first = 0;
  for (int i = 0; i < bits; ++i, ++*pos) {
    // The shift picks bits from the top of the byte down: position 5 is bit 7 - 5 = 2 of byte 0.
    const int bit = (bytes[*pos / 8] >> (7 - *pos % 8)) & 1;
    if (i == 0) first = bit;
    value = (value << 1) | static_cast<uint32_t>(bit);
  }
  // The width guard is needed because shifting a 32-bit value by 32 is undefined.
  if (sign && first && bits < 32) value |= ~0u << bits;
  return value;
}

TEST(BitFifo, MatchesBitByBitReadingOnRandomFields) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(20261222);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes(1 + rng() % 64);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    Reader r(bytes);
    int32_t pos = 0;
    const int32_t total = static_cast<int32_t>(8 * bytes.size());
    while (true) {
      const int bits = static_cast<int>(rng() % 33);
      const int sign = static_cast<int>(rng() % 2);
      // Each round ends on the first request larger than what is left, so it also checks that an
      // underflow returns 0 and keeps the position.
      if (bits > total - pos) {
        EXPECT_EQ(bit_fifo_get_bits(&r.fifo, bits, sign), 0);
        r.expect_position(pos);
        break;
      }
      // reference_read advances pos, so the position in the failure message is the end of the
      // field, not its start.
      const uint32_t expected = bits == 0 ? 0 : reference_read(bytes, &pos, bits, sign);
      ASSERT_EQ(static_cast<uint32_t>(bit_fifo_get_bits(&r.fifo, bits, sign)), expected)
          << "at bit " << pos << ", " << bits << " bits";
      r.expect_position(pos);
    }
  }
}

}  // namespace
