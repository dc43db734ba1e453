// The main entry end to end, through the real run-time modules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>

#include "platform/logging.h"
#include "bindings/module_bindings.h"
#include "support/payload_writer.h"
#include "support/frame.h"
#include "support/log_capture.h"
#include "support/log_level.h"
#include "velmora/luminance_units.h"
#include "velmora/velmora.h"

namespace {

using velmora_test::Frame;
using velmora_test::LogCapture;
using velmora_test::one_window_payload;

// Records what the OOTF module is asked, then lets it answer.
struct OotfSpy {
  // State is static because the module table holds a plain function pointer, which cannot carry an
  // object. Only one spy may live at a time: a second would save record as the real function, and
  // record would then call itself without end.
  static inline int calls = 0;
  static inline float display = 0, scene = 0;
  static inline velmora::AdjustedCurveParamsFn real = nullptr;
  static int32_t record(const HDR10PlusParsedMetaData* m, HDR10PlusCurveParams* c, float d, float s) {
    ++calls;
    display = d;
    scene = s;
    return real(m, c, d, s);
  }
  OotfSpy() {
    // Only the count is reset; display and scene keep their old values until the next call.
    calls = 0;
    real = velmora::g_hdr10.eotf.get_adjusted_curve_params;
    velmora::g_hdr10.eotf.get_adjusted_curve_params = record;
  }
  ~OotfSpy() { velmora::g_hdr10.eotf.get_adjusted_curve_params = real; }
};

// True for exactly one line under the tag, with the whole text matching; the digits after the
// colon may vary. The size is tested first, so an empty log is not indexed.
bool refusal_logged(const LogCapture& log) {
  const auto lines = log.lines_tagged("ZEV");
  return lines.size() == 1 && lines[0].priority == 6 &&
         std::regex_match(lines[0].text, std::regex("tone_mapping_core_HDR10Plus\\(\\):[0-9]+ invalid params"));
}

TEST(LutEntry, RefusesUnusableArgumentsAndWritesNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The negative peak comes with a black level of -200, still below it, so that their order is not
  // what is wrong. 1e-35 is positive, but under the smallest peak taken, about 1.18e-34.
  const struct {
    const char* name;
    float max, min;
    uint8_t grid_size;
    uint16_t length;
  } cases[] = {
      {"grid size 18", 1000, 0, 18, 22},     {"length 1026", 1000, 0, 17, 1026},
      {"peak 0", 0, 0, 17, 22},              {"negative peak", -100, -200, 17, 22},
      {"peak NaN", nan, 0, 17, 22},          {"peak infinite", inf, 0, 17, 22},
      {"black negative", 1000, -1, 17, 22},  {"black NaN", 1000, nan, 17, 22},
      {"black at peak", 1000, 1000, 17, 22}, {"black above peak", 100, 200, 17, 22},
      {"black infinite", 1000, inf, 17, 22}, {"peak 1e-35", 1e-35f, 0, 17, 22},
  };
  for (const auto& c : cases) {
    Frame f(one_window_payload(), c.max, c.min, c.grid_size);
    // Set after the frame is built, so the record can claim 1026 bytes while the payload stays the
    // same.
    f.meta.dynamic_metadata.length = c.length;
    // A new capture for each case, because refusal_logged accepts only a single line.
    LogCapture log;
    EXPECT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), -22) << c.name;
    EXPECT_TRUE(f.untouched()) << c.name;
    EXPECT_TRUE(refusal_logged(log)) << c.name;
  }
}

// A black scene divides the LUT by the display's peak alone. The smallest
// peak taken (1.0e4 * the smallest normal float, whose normalised value is
// that float) gives finite values; the float below it is refused. Found by
// the entry's fuzzer: a smaller positive peak made the black lattice point
// 0 * (1 / peak) = NaN.
TEST(LutEntry, SmallestPeakOfABlackSceneGivesAFiniteLut) {
  // The default fields describe one window with all statistics zero and no tone curve.
  const std::vector<uint8_t> black = velmora_test::encode_payload(velmora_test::PayloadFields{}).bytes;
  const float smallest = std::numeric_limits<float>::min() * velmora::kPqPeakCdM2;
  ASSERT_EQ(velmora::cd_m2_to_normalised(smallest), std::numeric_limits<float>::min());

  // nextafter steps to the very next float towards zero, so the two frames pin the limit from both
  // sides with no gap between them.
  Frame refused(black, std::nextafter(smallest, 0.0f), 0, 5);
  EXPECT_EQ(tone_mapping_core_HDR10Plus(&refused.params, &refused.meta, &refused.planes, &refused.grid), -22);
  EXPECT_TRUE(refused.untouched());

  Frame f(black, smallest, 0, 5);
  ASSERT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), 0);
  for (const auto* plane : {&f.r, &f.g, &f.b})
    for (size_t i = 0; i < f.points(); ++i) EXPECT_TRUE(std::isfinite((*plane)[i])) << i;
}

TEST(LutEntry, RefusesNullRecordsAndUnboundModules) {
  Frame f(one_window_payload(), 1000, 0, 5);
  LogCapture log;
  EXPECT_EQ(tone_mapping_core_HDR10Plus(nullptr, &f.meta, &f.planes, &f.grid), -22);
  EXPECT_EQ(tone_mapping_core_HDR10Plus(&f.params, nullptr, &f.planes, &f.grid), -22);
  EXPECT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, nullptr, &f.grid), -22);
  EXPECT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, nullptr), -22);
  EXPECT_EQ(log.lines_tagged("ZEV").size(), 4u);
  EXPECT_TRUE(f.untouched());

  // Drops the four lines of the null records, so the count below covers only the two calls made
  // with the modules unbound.
  log.clear();
  velmora::g_hdr10.valid = false;
  for (int32_t level : {0, 2}) {
    velmora_test::LogLevel set(level);
    EXPECT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), -22);
  }
  // The module table is shared by the whole process, so it is made valid again before the checks
  // and later tests find it usable.
  velmora::g_hdr10.valid = true;
  EXPECT_EQ(log.lines_tagged("ZEV").size(), 2u) << "logged at every level";
  EXPECT_TRUE(f.untouched());
}

TEST(LutEntry, TruncatedPayloadIsReturnedSilently) {
  auto payload = one_window_payload();
  // Cut before the frame is made from it. The status is the same -22 as for a refused argument, so
  // the empty log and the uncalled module are what set this path apart.
  payload.resize(10);
  Frame f(payload, 1000, 0, 5);
  OotfSpy spy;
  LogCapture log;
  EXPECT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), -22);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(f.untouched());
  EXPECT_EQ(OotfSpy::calls, 0);
}

// One window, maxscl (12000, 8000, 4000) and a 99 % entry at `percentile`.
std::vector<uint8_t> payload_with_99th(uint32_t percentile) {
  velmora_test::PayloadFields f;
  f.targeted_maximum_luminance = 1000;
  velmora_test::WindowFields& w = f.windows[0];
  w.maxscl[0] = 12000;
  w.maxscl[1] = 8000;
  w.maxscl[2] = 4000;
  w.average_maxrgb = 5000;
  // The 99 % entry stands alone, so the expected scene peak depends on nothing but it and maxscl.
  w.distribution = {{99, percentile}};
  return velmora_test::encode_payload(f).bytes;
}

// Levels count tenths of a cd/m2. A percentile of 9000 gives about 900, while 20000 would give
// 2000 but is held to the largest maxscl, 12000, hence 1200. The comparison is exact, which is why
// the table says 899.99994f and not 900.
TEST(LutEntry, OotfModuleGetsTheDisplayAndScenePeaks) {
  const struct {
    std::vector<uint8_t> payload;
    float max_luminance;
    float scene;
  } cases[] = {
      {one_window_payload(), 1000, 10000},
      {payload_with_99th(9000), 1000, 899.99994f},
      {payload_with_99th(20000), 400, 1200},
  };
  for (const auto& c : cases) {
    Frame f(c.payload, c.max_luminance, 0, 2);
    OotfSpy spy;
    ASSERT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), 0);
    // One call for the frame, not one for each of the 2 x 2 x 2 points.
    EXPECT_EQ(OotfSpy::calls, 1);
    EXPECT_EQ(OotfSpy::display, c.max_luminance);
    EXPECT_EQ(OotfSpy::scene, c.scene);
  }
}

// With no points to fill, the call still succeeds, asks the module once and sets the grid's header
// fields, while the first grid word keeps its fill pattern.
TEST(LutEntry, EmptyGridStillDescribesItself) {
  Frame f(one_window_payload(), 1000, 0, 0);
  OotfSpy spy;
  ASSERT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), 0);
  EXPECT_EQ(OotfSpy::calls, 1);
  EXPECT_EQ(f.grid.enable, 1);
  EXPECT_EQ(f.grid.bit_depth, 12u);
  EXPECT_EQ(f.grid.points[0][0], 0xA5A5A5A5u);
  // Both elements hold the same fill value unless something was written to one of them.
  EXPECT_EQ(f.r[0], f.r[1]) << "planes untouched";
}

TEST(LutEntry, FillsTheGridAndAFiniteLut) {
  for (float black : {0.0f, 0.05f}) {
    Frame f(one_window_payload(), 1000, black, 17);
    ASSERT_EQ(tone_mapping_core_HDR10Plus(&f.params, &f.meta, &f.planes, &f.grid), 0);
    // Peak 1.0 reaches code 4095 and the grid's published shape.
    EXPECT_EQ(f.grid.points[1][0], 502u);
    // Index 16 is the last of the 17 steps along an axis.
    EXPECT_EQ(f.grid.points[16][2], 4095u);
    EXPECT_EQ(f.grid.points[16][3], 0xA5A5A5A5u) << "fourth word never written";
    EXPECT_EQ(f.grid.reserved[0], velmora_test::kPattern);
    // The ratio step scales each point's maxRGB onto the curve's value, so
    // a component may pass 1 by the rounding of that product.
    for (size_t i = 0; i < f.points(); ++i) {
      for (float v : {f.r[i], f.g[i], f.b[i]}) {
        // NaN fails both comparisons, so this range check also proves the value finite.
        ASSERT_TRUE(v >= 0.0f && v <= 1.000001f) << "point " << i << " " << v;
      }
    }
    // The black lattice point, 0 / 0 in the ratio step, stays black.
    EXPECT_EQ(f.r[0], 0.0f);
    EXPECT_EQ(f.g[0], 0.0f);
    EXPECT_EQ(f.b[0], 0.0f);
    // The planes extend past the 17 x 17 x 17 = 4913 points. The element just beyond is compared
    // with one from a frame that was never passed to the entry, which shows the fill value.
    EXPECT_EQ(f.r[f.points()], velmora_test::Frame(one_window_payload(), 1, 0, 0).r[0])
        << "nothing beyond N^3 points written";
  }
}

}  // namespace
