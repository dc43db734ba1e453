// The frames of the golden LUT table: every golden payload on every display,
// black level and grid size, each run through the main entry.
#ifndef VELMORA_TESTS_PIPELINE_GOLDEN_FRAMES_H
#define VELMORA_TESTS_PIPELINE_GOLDEN_FRAMES_H

#include <gtest/gtest.h>

#include <string>

#include "support/frame.h"
#include "support/payloads.h"
#include "velmora/velmora.h"

namespace velmora_test {

inline constexpr float kGoldenDisplays[] = {100, 400, 600, 1000, 4000};
inline constexpr float kGoldenBlacks[] = {0.0f, 0.05f};
inline constexpr uint8_t kGoldenGridSizes[] = {0, 1, 2, 5, 9, 17};

// Calls visit(key, frame) with each frame's LUT built, the key being
// "payload/display cd/m2/black cd/m2/grid size".
template <typename Visit>
void for_each_golden_frame(Visit visit) {
  for (const auto& [name, payload] : golden_payloads()) {
    for (float display : kGoldenDisplays) {
      for (float black : kGoldenBlacks) {
        for (uint8_t n : kGoldenGridSizes) {
          Frame f(payload, display, black, n);
          const std::string key = name + "/" + std::to_string(static_cast<int>(display)) + "/" +
                                  (black == 0.0f ? "0" : "0.05") + "/" + std::to_string(n);
          ASSERT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), 0) << key;
          visit(key, f);
        }
      }
    }
  }
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_PIPELINE_GOLDEN_FRAMES_H
