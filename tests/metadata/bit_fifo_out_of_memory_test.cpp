// A copy that cannot be allocated: the reader is left empty, every read
// underflows and the decode reports a truncated payload, instead of an
// exception escaping into the host.

#include <gtest/gtest.h>

#include <vector>

#include "support/refusable_arrays.h"
#include "velmora/bit_fifo.h"
#include "velmora/metadata.h"

namespace {

bool every_size(std::size_t) { return true; }

TEST(BitFifoOutOfMemory, ReaderStaysEmpty) {
  const std::vector<unsigned char> bytes(64, 0xFF);
  bit_fifo_s fifo{};
  velmora_test::refuse_arrays(every_size);
  bit_fifo_initialize(&fifo, bytes.data(), static_cast<int>(bytes.size()));
  velmora_test::refuse_arrays(nullptr);
  EXPECT_EQ(fifo.buffer, nullptr);
  EXPECT_EQ(fifo.initsize, 0);
  EXPECT_EQ(fifo.fullness, 0);
  EXPECT_EQ(fifo.read_ptr, 0);
  EXPECT_TRUE(bit_fifo_depth_failure(&fifo, 1));
  EXPECT_EQ(bit_fifo_get_bits(&fifo, 8, 0), 0);
  bit_fifo_free(&fifo);
}

TEST(BitFifoOutOfMemory, DecodeReportsTruncation) {
  const std::vector<unsigned char> payload = {0xb5, 0x00, 0x3c, 0x00, 0x01, 0x04, 0x01, 0x40,
                                              0x00, 0x1f, 0x43, 0x0d, 0x40, 0xc3, 0x50, 0x30,
                                              0xd4, 0x09, 0xc4, 0x00, 0x00, 0x00};
  HDR10PlusParsedMetaData m{};
  velmora_test::refuse_arrays(every_size);
  const int32_t result = decode_user_data_registered_itu_t_t35(
      payload.data(), static_cast<unsigned short>(payload.size()), &m);
  velmora_test::refuse_arrays(nullptr);
  EXPECT_EQ(result, -22);
  EXPECT_EQ(m.itu_t_t35_country_code, 0);
}

}  // namespace
