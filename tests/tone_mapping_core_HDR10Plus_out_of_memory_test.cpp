// The frame's work arrays cannot be allocated: the entry reports -12 and
// leaves the host's planes and grid alone, instead of an exception escaping
// into the host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "support/frame.h"
#include "velmora/status.h"
#include "velmora/velmora.h"

namespace {
// Array allocations of exactly this many bytes are refused; 0 refuses none.
std::size_t g_refused_size = 0;
}  // namespace

// Array allocation of this program, refusable by size so that the payload
// copy of the decoder still succeeds. The scalar and array forms all go
// through malloc so that every pairing stays matched.
void* operator new[](std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return size == g_refused_size ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(LutEntryOutOfMemory, ReportsAndWritesNothing) {
  for (uint8_t n : {uint8_t{1}, uint8_t{9}, uint8_t{17}}) {
    velmora_test::Frame f(velmora_test::one_window_payload(), 1000, 0.05f, n);
    g_refused_size = 2 * f.points() * sizeof(float);
    const int32_t status = tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid);
    g_refused_size = 0;
    EXPECT_EQ(status, -12) << int{n};
    EXPECT_EQ(status, velmora::kOutOfMemory);
    EXPECT_TRUE(f.untouched()) << int{n};

    // The same frame with memory to spare.
    velmora_test::Frame again(velmora_test::one_window_payload(), 1000, 0.05f, n);
    EXPECT_EQ(tone_mapping_core_HDR10Plus(&again.params, &again.meta, &again.planes, &again.grid), 0);
  }
}

}  // namespace
