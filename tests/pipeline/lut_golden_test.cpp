// Whole LUTs against fingerprints recorded once: the same payloads,
// displays and grid sizes give the same bits on every architecture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  velmora_test::for_each_golden_frame([](const std::string& key, const Frame& f) {
    velmora_test::expect_golden("lut.golden", key, fingerprint(f));
  });
}

}  // namespace
