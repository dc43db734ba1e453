// The frame's work arrays cannot be allocated: the entry reports -12 and
// leaves the host's planes and grid alone, instead of an exception escaping
// into the host.
#include <gtest/gtest.h>

#include "support/frame.h"
#include "support/refusable_arrays.h"
#include "velmora/status.h"
#include "velmora/velmora.h"

namespace {

// Only the work arrays' size is refused, so that the decoder's payload copy
// still succeeds.
std::size_t g_work_bytes = 0;
bool work_arrays(std::size_t bytes) { return bytes == g_work_bytes; }

TEST(LutEntryOutOfMemory, ReportsAndWritesNothing) {
  for (uint8_t n : {uint8_t{1}, uint8_t{9}, uint8_t{17}}) {
    velmora_test::Frame f(velmora_test::one_window_payload(), 1000, 0.05f, n);
    g_work_bytes = 2 * f.points() * sizeof(float);
    velmora_test::refuse_arrays(work_arrays);
    const int32_t status = tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid);
    velmora_test::refuse_arrays(nullptr);
    EXPECT_EQ(status, -12) << int{n};
    EXPECT_EQ(status, velmora::kOutOfMemory);
    EXPECT_TRUE(f.untouched()) << int{n};

    // The same frame with memory to spare.
    velmora_test::Frame again(velmora_test::one_window_payload(), 1000, 0.05f, n);
    EXPECT_EQ(tone_mapping_core_HDR10Plus(&again.params, &again.meta, &again.planes, &again.grid), 0);
  }
}

}  // namespace
