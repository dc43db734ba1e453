// The metadata log dump from several threads at once: its call counter
// counts every call exactly once. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "diagnostics/metadata_print_count.h"
#include "support/frame.h"
#include "support/log_level.h"
#include "velmora/metadata.h"

namespace {

TEST(MetadataLogDumpThreads, ConcurrentCallsEachCountOnce) {
  velmora_test::LogLevel level(0);
  const std::vector<uint8_t> payload = velmora_test::one_window_payload();
  const auto length = static_cast<unsigned short>(payload.size());
  HDR10PlusParsedMetaData m{};
  ASSERT_EQ(decode_user_data_registered_itu_t_t35(payload.data(), length, &m), 0);
  const uint32_t before = velmora::g_metadata_print_count.load();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) print_user_data_registered_itu_t_t35(payload.data(), length, &m);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(velmora::g_metadata_print_count.load(), before + 20000u);
}

}  // namespace
