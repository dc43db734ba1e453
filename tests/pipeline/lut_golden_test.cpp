// Whole LUTs against fingerprints recorded once: the same payloads,
// displays and grid sizes give the same bits on every architecture. The
// picture mode and grid design that "vendor.display.hdrmode" and
// "vendor.display.hdrgrid" choose for the process pick the file: lut.golden
// for the custom grid, lut_accurate.golden for the accuracy grid, and
// lut_enhanced.golden and lut_enhanced_custom.golden for the enhanced
// picture on them (ctest runs this test under each).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/grid_design_property.h"
#include "platform/picture_mode_property.h"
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
  const velmora::PictureMode mode = velmora::read_picture_mode_property().mode;
  const bool accurate =
      velmora::grid_design_for(velmora::read_grid_design_property(), mode) == velmora::GridDesign::accurate;
  const bool enhanced = mode == velmora::PictureMode::enhanced;
  const char* const file = enhanced ? (accurate ? "lut_enhanced.golden" : "lut_enhanced_custom.golden")
                                    : (accurate ? "lut_accurate.golden" : "lut.golden");
  velmora_test::for_each_golden_frame([file](const std::string& key, const Frame& f) {
    velmora_test::expect_golden(file, key, fingerprint(f));
  });
}

}  // namespace
