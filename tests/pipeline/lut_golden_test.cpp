// Whole LUTs against fingerprints recorded once: the same payloads,
// displays and grid sizes give the same bits on every architecture. The
// grid design that "vendor.display.hdrgrid" chooses for the process picks
// the file: lut.golden for the custom grid, lut_accurate.golden for the
// accuracy grid (ctest runs this test under unset, "0" and "1").
//
// Set VELMORA_WRITE_GOLDEN to a file name to write the current
// fingerprints there (to record them after an intended change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "modules/grid_design_property.h"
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
  const bool accurate = velmora::read_grid_design_property().design == velmora::GridDesign::accurate;
  const auto golden = velmora_test::read_golden(accurate ? "lut_accurate.golden" : "lut.golden");
  if (std::getenv("VELMORA_WRITE_GOLDEN") == nullptr) {
    ASSERT_FALSE(golden.empty());
  }
  std::map<std::string, std::string> actual;
  for (const auto& [name, payload] : velmora_test::golden_payloads()) {
    for (float display : kDisplays) {
      for (float black : kBlacks) {
        for (uint8_t n : kGridSizes) {
          Frame f(payload, display, black, n);
          const std::string key = name + "/" + std::to_string(static_cast<int>(display)) + "/" +
                                  (black == 0.0f ? "0" : "0.05") + "/" + std::to_string(n);
          ASSERT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), 0) << key;
          actual[key] = fingerprint(f);
          const auto it = golden.find(key);
          EXPECT_TRUE(it != golden.end() && it->second == actual[key])
              << key << " " << actual[key];
        }
      }
    }
  }
  if (const char* out = std::getenv("VELMORA_WRITE_GOLDEN")) {
    std::ofstream file(out);
    file << "# Fingerprints of whole LUTs: payload/display cd/m2/black cd/m2/grid size.\n";
    for (const auto& [key, digest] : actual) file << key << " " << digest << "\n";
  }
}

}  // namespace
