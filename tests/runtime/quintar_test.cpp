/*
 * Checks PQ, colour, luma and lattice arithmetic two ways: against independent double-precision
 * formulas and published figures, and against one-value-at-a-time results that the faster grouped
 * paths must reproduce. The PQ and colour conversions overwrite their planes, so a test keeps a
 * copy wherever it needs the inputs afterwards. Two helpers present a vector as a single plane
 * with a top code of 4095, and a float-step counter measures the distance from the reference
 * curves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "gamut.h"
#include "pq.h"
#include "support/float_digest.h"
#include "support/golden.h"
#include "velmora/quintar.h"

namespace {

// ST 2084 straight from its definition in libm's double precision: an
// independent reference for the module's own arithmetic.
double reference_eotf(double code) {
  // The constants satisfy 1 - c1 = c2 - c3 = 0.1640625, so code 1 gives a quotient of exactly 1
  // and maps to full light.
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 32, c1 = 3424.0 / 4096, c2 = 2413.0 / 128,
               c3 = 2392.0 / 128;
  const double e = std::pow(code, 1 / m2);
  // Code 0 makes e - c1 negative, about -0.836. Without the clamp, pow would get a negative base
  // with a fractional exponent and return NaN instead of black.
  return std::pow(std::fmax(e - c1, 0.0) / (c2 - c3 * e), 1 / m1);
}
double reference_inverse(double linear) {
  const double m1 = 2610.0 / 16384, m2 = 2523.0 / 32, c1 = 3424.0 / 4096, c2 = 2413.0 / 128,
               c3 = 2392.0 / 128;
  const double y = std::pow(linear, m1);
  // Zero light leaves c1 raised to m2, about 7e-7, so black does not encode to exactly 0.
  return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// Distance in float steps between a float and a double.
double ulps(float value, double reference) {
  const float r = static_cast<float>(reference);
  // The step is the gap to the next float above the rounded reference, 2^-23 for a reference of
  // 1.0. It is never zero, so the division is defined even for a reference of 0.
  const float step = std::nextafter(std::fabs(r), std::numeric_limits<float>::infinity()) - std::fabs(r);
  return std::fabs(static_cast<double>(value) - reference) / step;
}

// With normalised set the output runs from 0 to 1, otherwise up to 10000 cd/m2. A failed ASSERT
// here leaves only this helper, and the calling test carries on.
void eotf_in_place(std::vector<float>& values, uint32_t normalised = 1) {
  float* plane = values.data();
  ASSERT_EQ(st2084_inverse_tf_plus(&plane, static_cast<uint32_t>(values.size()), 1, 4095, normalised), 0);
}

// The flag comes before the scale here, the reverse of the call above. Clearing it means the input
// is in cd/m2.
void inverse_in_place(std::vector<float>& values, uint32_t normalised_input = 1) {
  float* plane = values.data();
  ASSERT_EQ(st2084_forward_tf(&plane, static_cast<uint32_t>(values.size()), 1, normalised_input, 4095), 0);
}

TEST(QuintarPq, PublishedFigures) {
  // Light is a fraction of 10000 cd/m2, so 0.01 is 100 cd/m2 and 0.1 is 1000.
  EXPECT_NEAR(quintar::pq_inverse_eotf(0.01), 0.508078421517, 1e-12);
  EXPECT_NEAR(quintar::pq_inverse_eotf(0.1), 0.751827096247, 1e-12);
  EXPECT_NEAR(quintar::pq_eotf(2048.0 / 4095) * 10000, 92.3586232821, 1e-9);
  EXPECT_EQ(quintar::pq_eotf(0.0), 0.0);
  EXPECT_EQ(quintar::pq_eotf(1.0), 1.0);
  EXPECT_NEAR(quintar::pq_inverse_eotf(1.0), 1.0, 1e-15);

  // The same figures through the plane interface: 100 cd/m2 lands near code 2080.58. Floats of
  // that size lie about 0.00024 apart, hence the looser tolerance.
  std::vector<float> v = {100.0f, 1000.0f};
  inverse_in_place(v, 0);
  EXPECT_NEAR(v[0], 0.508078421517 * 4095, 1e-3);
  EXPECT_NEAR(v[1], 0.751827096247 * 4095, 1e-3);
  std::vector<float> code = {2048.0f};
  eotf_in_place(code, 0);
  EXPECT_NEAR(code[0], 92.3586232821, 1e-4);
}

TEST(QuintarPq, WithinTwoUlpsOfDoublePrecision) {
  // Whole codes come first and random fractional ones follow, so both table lookup and direct
  // evaluation are measured.
  std::vector<float> codes(4096);
  for (int k = 0; k < 4096; ++k) codes[k] = static_cast<float>(k);
  // The fixed seed makes a failing input come back on the next run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> any_code(0.0f, 4095.0f);
  for (int i = 0; i < 4096; ++i) codes.push_back(any_code(rng));
  std::vector<float> linear = codes;
  eotf_in_place(linear);
  for (size_t i = 0; i < codes.size(); ++i)
    ASSERT_LE(ulps(linear[i], reference_eotf(codes[i] / 4095.0)), 2.0) << "code " << codes[i];

  std::vector<float> lights;
  // Drawing the exponent gives each decade from 1e-9 to 1 an equal share. A uniform draw of light
  // itself would put about nine values in ten above 0.1.
  std::uniform_real_distribution<double> log_light(-9.0, 0.0);
  for (int i = 0; i < 8192; ++i) lights.push_back(static_cast<float>(std::pow(10.0, log_light(rng))));
  // The distribution's range excludes its upper end, so full light is added by hand.
  lights.push_back(1.0f);
  std::vector<float> pq = lights;
  inverse_in_place(pq);
  for (size_t i = 0; i < lights.size(); ++i)
    ASSERT_LE(ulps(pq[i], reference_inverse(lights[i]) * 4095), 2.0) << "light " << lights[i];
}

TEST(QuintarPq, TableAgreesWithEvaluation) {
  // Entries must equal the double result rounded to float, with no tolerance, or a whole code
  // would convert differently by table and by evaluation.
  const float* table = quintar::pq_eotf_12bit_table();
  for (int k = 0; k < 4096; ++k)
    ASSERT_EQ(table[k], static_cast<float>(quintar::pq_eotf(k / 4095.0))) << k;
  // Rising throughout.
  for (int k = 1; k < 4096; ++k) ASSERT_GT(table[k], table[k - 1]) << k;
}

TEST(QuintarPq, ClampsOutOfRangeInput) {
  std::vector<float> v = {-1.0f, std::nanf(""), 5000.0f, -0.0f, std::numeric_limits<float>::infinity()};
  eotf_in_place(v);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 1.0f);
  // This comparison treats -0 and +0 as equal, so it does not pin the sign of the zero.
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(v[4], 1.0f);
  std::vector<float> l = {-1.0f, std::nanf(""), 2.0f};
  inverse_in_place(l);
  // Black has a small nonzero code, so the expected value for negative and NaN light is taken from
  // converting 0 itself.
  std::vector<float> zero = {0.0f};
  inverse_in_place(zero);
  EXPECT_EQ(l[0], zero[0]);
  EXPECT_EQ(l[1], zero[0]);
  EXPECT_EQ(l[2], 4095.0f);
}

// Runs of equal inputs reuse one result; every value must still be its own.
TEST(QuintarPq, RunsOfEqualCodesConvertLikeSingleCodes) {
  // NaN differs even from itself, while -0 and +0 compare equal with different bits; both are
  // awkward for code that detects repeats by comparison. NaN converts to 0, so the results can
  // still be compared with EXPECT_EQ.
  const float nan = std::nanf("");
  std::vector<float> codes = {7, 7, 7, 8, 8, 7, -0.0f, 0.0f, 0.0f, nan, nan, 5, 5,
                              4095, 4095, 2048.5f, 2048.5f, 1e30f, 1e30f, 3};
  std::vector<float> runs = codes;
  eotf_in_place(runs);
  for (size_t i = 0; i < codes.size(); ++i) {
    std::vector<float> one = {codes[i]};
    eotf_in_place(one);
    EXPECT_EQ(runs[i], one[0]) << "index " << i;
  }
  // An empty plane may have a null pointer and still succeeds.
  float* empty = nullptr;
  EXPECT_EQ(st2084_inverse_tf_plus(&empty, 0, 1, 4095, 1), 0);
}

// Long planes go through the table a block of values at a time; a block
// with any value that is not a whole code in range goes value by value.
// Every value must come out as it does alone, whichever block it is in.
TEST(QuintarPq, BlocksOfCodesConvertLikeSingleCodes) {
  const float nan = std::nanf("");
  const float odd[] = {nan, -1.0f, -0.0f, 4095.5f, 4096.0f, 1e30f, 17.25f,
                       std::numeric_limits<float>::infinity(), 1e-30f};
  for (const float intruder : odd) {
    // The lengths fall just below, at and just above 64, and well past it, so a conversion that
    // works in blocks also meets leftover values.
    for (const size_t length : {63u, 64u, 65u, 200u}) {
      std::vector<float> codes(length);
      // 131 is odd, so these codes do not repeat within 200 values and reusing the previous result
      // cannot hide a wrong lookup. Index 32, for example, wraps from 4192 to 96.
      for (size_t i = 0; i < length; ++i) codes[i] = static_cast<float>((i * 131) % 4096);
      codes[length / 2] = intruder;
      std::vector<float> block = codes;
      eotf_in_place(block);
      for (size_t i = 0; i < length; ++i) {
        std::vector<float> one = {codes[i]};
        eotf_in_place(one);
        // Comparing bytes also catches a zero of the wrong sign, which == would let through.
        ASSERT_EQ(std::memcmp(&block[i], &one[0], sizeof(float)), 0)
            << "intruder " << intruder << ", length " << length << ", index " << i;
      }
    }
  }
}

TEST(QuintarPq, ConvertsEveryPlaneAndRefusesAZeroScale) {
  std::vector<float> r = {0, 4095}, g = {2048, 0}, b = {4095, 2048};
  float* planes[3] = {r.data(), g.data(), b.data()};
  ASSERT_EQ(st2084_inverse_tf_plus(planes, 2, 3, 4095, 1), 0);
  EXPECT_EQ(r[1], 1.0f);
  EXPECT_EQ(g[0], quintar::pq_eotf_12bit_table()[2048]);
  EXPECT_EQ(b[0], 1.0f);
  // A zero scale must be refused before anything is written: b[0] still holds the 1.0 from the
  // first conversion.
  EXPECT_EQ(st2084_inverse_tf_plus(planes, 2, 3, 0, 1), -22);
  EXPECT_EQ(b[0], 1.0f);
}

// The same bits on every architecture: fingerprints checked in once.
TEST(QuintarPq, GoldenDigests) {
  std::vector<float> codes(4096);
  // A quarter is added to each third code, mixing fractional values among whole ones. 4095 is a
  // multiple of 3, so the last input is 4095.25, just above the range.
  for (int k = 0; k < 4096; ++k) codes[k] = static_cast<float>(k) + (k % 3 == 0 ? 0.25f : 0.0f);
  std::vector<float> linear = codes;
  eotf_in_place(linear);
  // The inverse starts from the first conversion's output, so a change in the forward curve can
  // alter both digests.
  std::vector<float> pq = linear;
  inverse_in_place(pq);
  velmora_test::FloatDigest eotf, inverse;
  eotf.add(linear.data(), linear.size());
  inverse.add(pq.data(), pq.size());
  velmora_test::expect_golden("quintar.golden", "pq_eotf", eotf.hex());
  velmora_test::expect_golden("quintar.golden", "pq_inverse", inverse.hex());
}

TEST(QuintarLattice, RedIndexRunsFastest) {
  // The hundreds digit names the channel and the rest the index, so a swapped axis shows in the
  // value itself.
  uint32_t grid[3][17] = {};
  for (uint32_t i = 0; i < 17; ++i) {
    grid[0][i] = 100 + i;
    grid[1][i] = 200 + i;
    grid[2][i] = 300 + i;
  }
  const uint32_t n = 3;
  std::vector<float> r(27, -1), g(27, -1), b(27, -1);
  float* planes[3] = {r.data(), g.data(), b.data()};
  ASSERT_EQ(input_gen(grid, planes, n, QUINTAR_ORDER_RED_FASTEST), 0);
  for (uint32_t bi = 0; bi < n; ++bi)
    for (uint32_t gi = 0; gi < n; ++gi)
      for (uint32_t ri = 0; ri < n; ++ri) {
        // For ri = 2, gi = 1, bi = 0 the position is 2 + 3 = 5, which must hold 102, 201 and 300.
        const uint32_t p = ri + n * gi + n * n * bi;
        EXPECT_EQ(r[p], static_cast<float>(100 + ri));
        EXPECT_EQ(g[p], static_cast<float>(200 + gi));
        EXPECT_EQ(b[p], static_cast<float>(300 + bi));
      }
  // With the order reversed, position 1 advances blue and position 9, n squared, advances red.
  ASSERT_EQ(input_gen(grid, planes, n, QUINTAR_ORDER_BLUE_FASTEST), 0);
  EXPECT_EQ(b[1], 301.0f);
  EXPECT_EQ(r[9], 101.0f);

  // Zero nodes is a successful no-op, while 18 nodes exceed the 17 grid entries and order 5 is
  // unknown. None of the three calls may write.
  std::vector<float> untouched(4, -1);
  float* small[3] = {untouched.data(), untouched.data(), untouched.data()};
  EXPECT_EQ(input_gen(grid, small, 0, QUINTAR_ORDER_RED_FASTEST), 0);
  EXPECT_EQ(input_gen(grid, small, 18, QUINTAR_ORDER_RED_FASTEST), -22);
  EXPECT_EQ(input_gen(grid, small, 1, 5), -22);
  EXPECT_EQ(untouched, std::vector<float>(4, -1));
}

TEST(QuintarGamut, MatricesFromThePrimaries) {
  // Published matrices (ITU-R BT.2087 for BT.2020 to BT.709; the Display P3
  // one as tabulated by colour-science references).
  const double to_p3[3][3] = {{1.343578252, -0.282179670, -0.061398582},
                              {-0.065297508, 1.075787843, -0.010490335},
                              {0.002821787, -0.019598494, 1.016776707}};
  // These figures carry only four decimals, so they are compared at 1e-4 rather than 2e-6.
  const double to_709[3][3] = {{1.6605, -0.5876, -0.0728}, {-0.1246, 1.1329, -0.0083},
                               {-0.0182, -0.1006, 1.1187}};
  quintar::Matrix3d m;
  ASSERT_TRUE(quintar::conversion_matrix(QUINTAR_CONV_BT2020_TO_P3D65, &m));
  for (int i = 0; i < 3; ++i) {
    // A row sum of 1 means equal red, green and blue stay equal, which keeps white neutral.
    EXPECT_NEAR(m.m[i][0] + m.m[i][1] + m.m[i][2], 1.0, 1e-12) << "row " << i;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], to_p3[i][j], 2e-6) << i << "," << j;
  }
  ASSERT_TRUE(quintar::conversion_matrix(QUINTAR_CONV_BT2020_TO_BT709, &m));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], to_709[i][j], 1e-4) << i << "," << j;
  for (uint32_t code : {1u, 3u}) {
    ASSERT_TRUE(quintar::conversion_matrix(code, &m));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.m[i][0] + m.m[i][1] + m.m[i][2], 1.0, 1e-12);
  }
}

TEST(QuintarGamut, ConvertsPlanesAndLeavesUnknownCodes) {
  // The points are white, pure blue and a mix of powers of two, whose products with the matrix
  // entries are exact.
  std::vector<float> r = {1, 0, 0.25f}, g = {1, 0, 0.5f}, b = {1, 1, 0.125f};
  float* planes[3] = {r.data(), g.data(), b.data()};
  // Unknown codes report success and change nothing. This loop must run before the real
  // conversion, which overwrites the planes.
  for (uint32_t code : {0u, 4u, 6u, 99u}) {
    ASSERT_EQ(rgb2rgb_conv(planes, code, 3), 0);
    EXPECT_EQ(r, (std::vector<float>{1, 0, 0.25f})) << code;
    EXPECT_EQ(b, (std::vector<float>{1, 1, 0.125f})) << code;
  }
  quintar::Matrix3f f;
  ASSERT_TRUE(quintar::conversion_matrix_f(QUINTAR_CONV_BT2020_TO_P3D65, &f));
  ASSERT_EQ(rgb2rgb_conv(planes, QUINTAR_CONV_BT2020_TO_P3D65, 3), 0);
  EXPECT_NEAR(r[0], 1.0f, 1e-6f);  // white stays white
  EXPECT_NEAR(g[0], 1.0f, 1e-6f);
  EXPECT_NEAR(b[0], 1.0f, 1e-6f);
  EXPECT_EQ(r[1], f.m[0][2]);  // pure blue gives the third column
  EXPECT_EQ(g[1], f.m[1][2]);
  EXPECT_EQ(b[1], f.m[2][2]);
  // Fixed evaluation order, no fused multiply-add.
  EXPECT_EQ(r[2], f.m[0][0] * 0.25f + f.m[0][1] * 0.5f + f.m[0][2] * 0.125f);
  ASSERT_EQ(rgb2rgb_conv(planes, QUINTAR_CONV_BT2020_TO_P3D65, 0), 0);
}

// Four points at a time must give what one point at a time gives, for every
// tail length, and planes that overlap must still convert point by point.
TEST(QuintarGamut, GroupsOfPointsMatchSinglePoints) {
  quintar::Matrix3f f;
  ASSERT_TRUE(quintar::conversion_matrix_f(QUINTAR_CONV_BT2020_TO_P3D65, &f));
  auto one_by_one = [&](std::vector<float>& r, std::vector<float>& g, std::vector<float>& b, size_t n,
                        size_t shift) {
    for (size_t i = 0; i < n; ++i) {
      // All three inputs are read before any output is stored, since each output needs the
      // original values.
      const float ri = r[i], gi = g[i + shift], bi = b[i];
      r[i] = f.m[0][0] * ri + f.m[0][1] * gi + f.m[0][2] * bi;
      g[i + shift] = f.m[1][0] * ri + f.m[1][1] * gi + f.m[1][2] * bi;
      b[i] = f.m[2][0] * ri + f.m[2][1] * gi + f.m[2][2] * bi;
    }
  };
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> any(-2.0f, 2.0f);
  // NaNs of both signs, infinities, signed zeros and a subnormal expose grouped arithmetic that
  // treats special values differently.
  const float specials[] = {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY, -0.0f, 0.0f, 1e-40f};
  for (size_t n = 1; n <= 21; ++n) {
    std::vector<float> r(n), g(n), b(n);
    for (size_t i = 0; i < n; ++i) {
      r[i] = i % 5 == 0 ? specials[i % 7] : any(rng);
      g[i] = any(rng);
      b[i] = i % 3 == 0 ? specials[(i + 3) % 7] : any(rng);
    }
    auto er = r, eg = g, eb = b;
    one_by_one(er, eg, eb, n, 0);
    float* planes[3] = {r.data(), g.data(), b.data()};
    ASSERT_EQ(rgb2rgb_conv(planes, QUINTAR_CONV_BT2020_TO_P3D65, static_cast<uint32_t>(n)), 0);
    // NaN results never compare equal with ==, so the bytes are compared, four per float.
    EXPECT_EQ(std::memcmp(r.data(), er.data(), n * 4), 0) << n;
    EXPECT_EQ(std::memcmp(g.data(), eg.data(), n * 4), 0) << n;
    EXPECT_EQ(std::memcmp(b.data(), eb.data(), n * 4), 0) << n;
  }
  // Green one element behind red in the same buffer.
  std::vector<float> shared(17), blue(16);
  for (auto& v : shared) v = any(rng);
  for (auto& v : blue) v = any(rng);
  auto er = shared, eb = blue;
  // With a shift of 1, the green written for point i is the red read for point i + 1. Loading four
  // points ahead would use stale reds.
  one_by_one(er, er, eb, 16, 1);
  float* planes[3] = {shared.data(), shared.data() + 1, blue.data()};
  ASSERT_EQ(rgb2rgb_conv(planes, QUINTAR_CONV_BT2020_TO_P3D65, 16), 0);
  EXPECT_EQ(std::memcmp(shared.data(), er.data(), shared.size() * 4), 0);
  EXPECT_EQ(std::memcmp(blue.data(), eb.data(), blue.size() * 4), 0);
}

TEST(QuintarLuma, Bt2020Weights) {
  // The first three points each isolate one weight; the fourth is white, where the weights must
  // add up to 1.
  std::vector<float> r = {1, 0, 0, 1}, g = {0, 1, 0, 1}, b = {0, 0, 1, 1}, y(4);
  float* planes[3] = {r.data(), g.data(), b.data()};
  ASSERT_EQ(rgb2y(planes, 4, y.data()), 0);
  EXPECT_NEAR(y[0], 0.2627f, 1e-4f);
  EXPECT_NEAR(y[1], 0.6780f, 1e-4f);
  EXPECT_NEAR(y[2], 0.0593f, 1e-4f);
  EXPECT_NEAR(y[3], 1.0f, 1e-6f);
}

TEST(QuintarVersion, ReportsItsMajor) {
  // Both start at values other than those expected, so a call that writes nothing fails.
  int32_t major = 0, minor = -1;
  EXPECT_EQ(get_revision_hdr_core(&major, &minor), 0);
  EXPECT_EQ(major, 2148);
  EXPECT_EQ(minor, 0);
}

}  // namespace
