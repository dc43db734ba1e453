// The entry from 8 host threads at once, each on its own buffers: every
// result equals the one computed alone. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "support/payload_writer.h"
#include "support/frame.h"
#include "velmora/velmora.h"

namespace {

using velmora_test::Frame;

struct Case {
  std::vector<uint8_t> payload;
  float max_luminance, min_luminance;
  uint8_t grid_size;
};

// Ten inputs whose light levels grow with i, so that a result mixed up between threads shows as a
// difference.
std::vector<Case> cases() {
  std::vector<Case> out;
  const float displays[] = {100, 400, 600, 1000, 4000};
  for (uint32_t i = 0; i < 10; ++i) {
    velmora_test::PayloadFields f;
    f.targeted_maximum_luminance = 400 * i;
    velmora_test::WindowFields& w = f.windows[0];
    w.maxscl[0] = 9000 * (i + 1);
    w.maxscl[1] = 7000 * (i + 1);
    w.maxscl[2] = 500;
    w.average_maxrgb = 1000 * (i + 1);
    // The single 99 % entry stays below the largest maxscl component, 8000 against 9000 when i is
    // 0, so maxscl does not cut it.
    w.distribution = {{99, 8000 * (i + 1)}};
    // A knee and a few anchors on odd cases.
    if (i % 2) {
      w.tone_mapping = 1;
      w.knee_x = static_cast<uint16_t>(200 * i);
      w.knee_y = static_cast<uint16_t>(300 * i);
      w.anchors = {300, 600, 900};
    }
    // The three remainders vary display, black level and grid size separately: i = 3 gives a peak
    // of 1000, a minimum of 0.05 and a grid of 17.
    out.push_back({velmora_test::encode_payload(f).bytes, displays[i % 5], i % 3 ? 0.0f : 0.05f,
                   static_cast<uint8_t>(i % 2 ? 17 : 9)});
  }
  return out;
}

std::vector<float> result_of(const Case& c) {
  Frame f(c.payload, c.max_luminance, c.min_luminance, c.grid_size);
  EXPECT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), 0);
  std::vector<float> out(f.r.begin(), f.r.end());
  out.insert(out.end(), f.g.begin(), f.g.end());
  out.insert(out.end(), f.b.begin(), f.b.end());
  const auto* grid_words = reinterpret_cast<const float*>(&f.grid);
  out.insert(out.end(), grid_words, grid_words + sizeof f.grid / sizeof(float));
  return out;
}

TEST(LutEntryThreads, EightThreadsMatchOneThread) {
  const auto all = cases();
  std::vector<std::vector<float>> expected;
  // Computed before any thread starts and only read afterwards, so the threads share it without a
  // lock.
  for (const Case& c : all) expected.push_back(result_of(c));

  constexpr int kThreads = 8;
  constexpr int kFramesPerThread = 40;
  // One slot per thread, written by that thread alone and read after the joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kFramesPerThread; ++k) {
        // Each thread starts one case further on, so equal k means different cases; 40 frames take
        // it through all ten cases four times.
        const size_t i = static_cast<size_t>(t + k) % all.size();
        const auto got = result_of(all[i]);
        // Compared as bytes, because grid words viewed as floats could be NaN patterns, which ==
        // never finds equal.
        if (std::memcmp(got.data(), expected[i].data(), got.size() * sizeof(float)) != 0)
          ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
