// Whole LUTs against fingerprints recorded once: the same payloads,
// displays and grid sizes give the same bits on every architecture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/float_digest.h"
#include "support/frame.h"
#include "support/golden.h"
#include "support/payloads.h"
#include "velmora/velmora.h"

namespace {

using velmora_test::Frame;

constexpr float kDisplays[] = {100, 400, 600, 1000, 4000};
constexpr float kBlacks[] = {0.0f, 0.05f};
constexpr uint8_t kGridSizes[] = {0, 1, 2, 5, 9, 17};

std::string fingerprint(const Frame& f) {
  velmora_test::FloatDigest d;
  d.add(f.r.data(), f.points());
  d.add(f.g.data(), f.points());
  d.add(f.b.data(), f.points());
  d.add_word(f.grid.enable);
  d.add_word(f.grid.bit_depth);
  for (size_t i = 0; i < f.params.grid_size; ++i)
    for (int c = 0; c < 3; ++c) d.add_word(f.grid.points[i][c]);
  return d.hex();
}

TEST(LutGolden, EveryFrameMatchesItsFingerprint) {
  for (const auto& [name, payload] : velmora_test::golden_payloads()) {
    for (float display : kDisplays) {
      for (float black : kBlacks) {
        for (uint8_t n : kGridSizes) {
          Frame f(payload, display, black, n);
          const std::string key = name + "/" + std::to_string(static_cast<int>(display)) + "/" +
                                  (black == 0.0f ? "0" : "0.05") + "/" + std::to_string(n);
          ASSERT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), 0) << key;
          velmora_test::expect_golden("lut.golden", key, fingerprint(f));
        }
      }
    }
  }
}

}  // namespace
