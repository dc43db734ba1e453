// Whole LUTs against fingerprints recorded once: the same payloads,
// displays and grid sizes give the same bits on every architecture. The
// grid design that "vendor.display.hdrgrid" chooses for the process picks
// the file: lut.golden for the custom grid, lut_accurate.golden for the
// accuracy grid (ctest runs this test under unset, "0" and "1").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/grid_design_property.h"
#include "pipeline/golden_frames.h"
#include "support/float_digest.h"
#include "support/frame.h"
#include "support/golden.h"
#include "support/payloads.h"
#include "velmora/velmora.h"

namespace {

using velmora_test::Frame;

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
  const char* const file = accurate ? "lut_accurate.golden" : "lut.golden";
  velmora_test::for_each_golden_frame([file](const std::string& key, const Frame& f) {
    velmora_test::expect_golden(file, key, fingerprint(f));
  });
}

}  // namespace
