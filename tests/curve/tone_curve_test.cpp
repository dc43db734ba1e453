// The tone curve and its primitives against their defining figures and an
// independent double-precision model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "curve/curve_tables.h"
#include "curve/float_samples.h"
#include "curve/reference.h"
#include "velmora/tone_curve.h"

namespace {

using curve_test::bits;

// The remaining fields are zero.
TMParams_perCase display(float max_luminance, float min_luminance) {
  TMParams_perCase p{};
  p.max_luminance = max_luminance;
  p.min_luminance = min_luminance;
  return p;
}

// Builds a record whose anchor count matches the list. The copy does not check the length, so
// callers pass no more than the 15 anchors the record is meant for.
HDR10PlusCurveParams curve(float knee_x, float knee_y, std::vector<float> anchors) {
  HDR10PlusCurveParams c{};
  c.knee_point_x = knee_x;
  c.knee_point_y = knee_y;
  c.num_bezier_curve_anchors = static_cast<uint8_t>(anchors.size());
  for (size_t k = 0; k < anchors.size(); ++k) c.bezier_curve_anchors[k] = anchors[k];
  return c;
}

float curve_at(const TMParams_perCase& p, const HDR10PlusCurveParams& c, float x) {
  // A value the curve does not give for these inputs, so a missing write is noticed.
  float out = -7.0f;
  nth_order_tone_mapping_curve(&p, 1, &c, &x, &out);
  return out;
}

// Rising anchors k / (n + 1) perturbed, the kind the OOTF module writes.
std::vector<float> random_anchors(std::mt19937& rng, size_t count) {
  // A jitter of at most 0.3 keeps the anchors rising: neighbours stay at least 0.4 / (count + 1)
  // apart. With three anchors the first falls in 0.175 to 0.325 and the second in 0.425 to 0.575.
  std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
  std::vector<float> anchors(count);
  for (size_t k = 0; k < count; ++k) {
    const float a = (static_cast<float>(k + 1) + jitter(rng)) / static_cast<float>(count + 1);
    anchors[k] = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  }
  return anchors;
}

// --- Independent model: Bernstein form in double precision.
double binomial(int n, int k) {
  // After step i, c is the coefficient of n - k + i over i, a whole number, so no division leaves
  // a remainder. For n = 4 and k = 2 it goes 1, 3, 6.
  double c = 1;
  for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
  return c;
}
double bezier_model(const std::vector<double>& control, double t) {
  // The order is one less than the number of control points. std::pow(0, 0) is 1, so t = 0 gives
  // exactly the first control point and t = 1 the last.
  const int n = static_cast<int>(control.size()) - 1;
  double sum = 0;
  for (int k = 0; k <= n; ++k)
    sum += control[k] * binomial(n, k) * std::pow(t, k) * std::pow(1 - t, n - k);
  return sum;
}
// The record stores only the inner control points. The end points 0 and 1 are implied, so N
// anchors make a curve of order N + 1.
std::vector<double> controls(const HDR10PlusCurveParams& c) {
  std::vector<double> p = {0.0};
  for (int k = 0; k < c.num_bezier_curve_anchors; ++k) p.push_back(c.bezier_curve_anchors[k]);
  p.push_back(1.0);
  return p;
}
// Three inner points, hence order 4. They are kept as double quotients so that the model does not
// inherit the float rounding of the table.
const std::vector<double> kDarkControls = {0.0, 300.0 / 1023, 500.0 / 1023, 13.0 / 18, 1.0};

// Zero, infinity and NaN are among the bases: no multiplication by the base may reach the result.
TEST(PowIntExp, ExponentZeroIsOneForEveryBase) {
  for (float base : curve_test::special_floats())
    EXPECT_EQ(bits(pow_int_exp(base, 0)), bits(1.0f)) << base;
}

TEST(PowIntExp, RoundsAsSquareAndMultiplyFromTheLowestBit) {
  // Bases for which repeated multiplication rounds differently from
  // square-and-multiply for at least one exponent below.
  for (float b : {1.1f, 0.7f, 0.987654f, 1.0001f}) {
    // Each expected value multiplies the squares in the order of the exponent's set bits, lowest
    // first: 13 = 1 + 4 + 8 gives (b * b4) * b8. Another grouping may round differently.
    const float b2 = b * b, b4 = b2 * b2, b8 = b4 * b4;
    struct Case {
      unsigned char exponent;
      float expected;
    } cases[] = {
        {1, b}, {2, b2}, {3, b * b2}, {4, b4}, {5, b * b4}, {6, b2 * b4},
        {7, (b * b2) * b4}, {11, (b * b2) * b8}, {13, (b * b4) * b8}, {15, ((b * b2) * b4) * b8},
    };
    for (const Case& c : cases)
      EXPECT_EQ(bits(pow_int_exp(b, c.exponent)), bits(c.expected))
          << b << "^" << int(c.exponent);
  }
  // Makes sure the test can fail: if plain repeated multiplication gave the same bits here, the
  // cases above would prove little.
  float naive = 1.0f;
  for (int k = 0; k < 15; ++k) naive *= 1.1f;
  ASSERT_NE(bits(naive), bits(pow_int_exp(1.1f, 15))) << "the base tells the two orders apart";
}

TEST(PowIntExp, CloseToTheExactPowerForEveryExponent) {
  for (float b : {0.3f, 0.9f, 1.01f, -0.8f}) {
    for (unsigned e = 0; e < 256; ++e) {
      // The tolerance grows with the exponent, by about one float epsilon per unit. The absolute
      // 1e-44 covers results that sink into the subnormals or to zero, such as 0.3^255.
      const double exact = std::pow(static_cast<double>(b), e);
      // Each squaring doubles the relative error carried so far.
      EXPECT_NEAR(pow_int_exp(b, static_cast<unsigned char>(e)), exact,
                  std::fabs(exact) * (e + 1) * 1.2e-7 + 1e-44)
          << b << "^" << e;
    }
  }
  EXPECT_EQ(pow_int_exp(-2.0f, 3), -8.0f);
  // 2^200 is beyond the float range and must overflow to infinity rather than saturate.
  EXPECT_EQ(pow_int_exp(2.0f, 200), std::numeric_limits<float>::infinity());
}

TEST(BinomialCoefficients, RowsHoldTheCoefficientsOfOrderRowPlusOne) {
  // The row index equals the anchor count: row j serves order j + 1 and has j + 2 coefficients,
  // the rest of its 17 columns being zero. Row 0 is 1, 1, 0 and so on.
  for (int j = 0; j < 16; ++j)
    for (int k = 0; k < 17; ++k)
      EXPECT_EQ(velmora::binomial_coefficients[j][k], k <= j + 1 ? binomial(j + 1, k) : 0)
          << "row " << j << " column " << k;
  // Written out as figures, so that an error in binomial() cannot hide one in the table.
  const uint16_t row15[] = {1, 16, 120, 560, 1820, 4368, 8008, 11440, 12870};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(velmora::binomial_coefficients[15][k], row15[k]);
  EXPECT_EQ(velmora::binomial_coefficients[0][0], 1);
  EXPECT_EQ(velmora::binomial_coefficients[0][1], 1);
  EXPECT_EQ(velmora::binomial_coefficients[0][2], 0);
}

TEST(DarkCurveParams, FixedOrderFourWithCorrectlyRoundedAnchors) {
  const HDR10PlusCurveParams& d = velmora::dark_curve_params;
  EXPECT_EQ(d.knee_point_x, 0.0f);
  EXPECT_EQ(d.knee_point_y, 0.0f);
  EXPECT_EQ(d.num_bezier_curve_anchors, 3);
  const double quotients[] = {300.0 / 1023, 500.0 / 1023, 13.0 / 18};
  const double figures[] = {0.29325512, 0.48875856, 0.72222222};
  for (int k = 0; k < 3; ++k) {
    const float a = d.bezier_curve_anchors[k];
    // A correctly rounded float is at most half the gap to its neighbour away from the exact
    // quotient.
    const double half_ulp = (std::nextafter(a, 1.0f) - a) / 2.0;
    EXPECT_LE(std::fabs(a - quotients[k]), half_ulp) << "anchor " << k;
    EXPECT_EQ(a, static_cast<float>(figures[k])) << "anchor " << k;
  }
}

// The curve relies on these exact ends: 0 makes the Bezier segment start at the knee height, and 1
// makes it end at full output. Counts 0 to 15 cover orders 1 to 16.
TEST(BernsteinPolynomialEval, EndsAtZeroAndExactlyOneForEveryOrder) {
  std::mt19937 rng(11);
  for (size_t count = 0; count <= 15; ++count) {
    const HDR10PlusCurveParams c = curve(0.3f, 0.4f, random_anchors(rng, count));
    EXPECT_EQ(bits(bernstein_polynomial_eval(&c, 0.0f)), bits(0.0f)) << count;
    EXPECT_EQ(bits(bernstein_polynomial_eval(&c, 1.0f)), bits(1.0f)) << count;
  }
}

TEST(BernsteinPolynomialEval, MatchesTheBernsteinFormInDoublePrecision) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (size_t count = 0; count <= 15; ++count) {
    // The model knows no knee, so the polynomial may depend on the anchors and t alone.
    const HDR10PlusCurveParams c = curve(0.0f, 0.0f, random_anchors(rng, count));
    for (int i = 0; i < 200; ++i) {
      const float t = unit(rng);
      EXPECT_NEAR(bernstein_polynomial_eval(&c, t), bezier_model(controls(c), t), 2e-6)
          << "anchors " << count << " t " << t;
    }
  }
}

// With control points 0 and 1 only, the sum is 0 * (1 - t) + 1 * t. It must return t bit for bit,
// outside the unit range too.
TEST(BernsteinPolynomialEval, NoAnchorsIsTheIdentity) {
  const HDR10PlusCurveParams c = curve(0.5f, 0.5f, {});
  for (float t : {0.0f, 1e-30f, 0.123456f, 0.5f, 0.99999994f, 1.0f, -0.25f, 3.0f})
    EXPECT_EQ(bits(bernstein_polynomial_eval(&c, t)), bits(t)) << t;
}

TEST(BernsteinPolynomialEval, AnchorCountsBeyondTheRecord) {
  std::mt19937 rng(13);
  // All 15 anchors are filled, so the value at order 16 is the one that larger counts must repeat.
  HDR10PlusCurveParams c = curve(0.2f, 0.3f, random_anchors(rng, 15));
  const float t = 0.62f;
  const float order16 = bernstein_polynomial_eval(&c, t);
  for (int count : {16, 100, 254}) {
    c.num_bezier_curve_anchors = static_cast<uint8_t>(count);
    EXPECT_EQ(bits(bernstein_polynomial_eval(&c, t)), bits(order16)) << count << " reads as 15";
  }
  // 255 + 1 wraps to order 0: an empty sum.
  c.num_bezier_curve_anchors = 255;
  EXPECT_EQ(bits(bernstein_polynomial_eval(&c, t)), bits(0.0f));
  // At t = 1 orders 1 to 16 give 1, so a zero here shows that no term was added.
  EXPECT_EQ(bits(bernstein_polynomial_eval(&c, 1.0f)), bits(0.0f));
}

// --- The curve.

// Double-precision model of the curve; the segment choice uses the same
// float thresholds, and inputs near them are left out by the caller.
struct Model {
  // The threshold is the input at which the line through the knee reaches ten times the black
  // ratio. With black 0.002 and a knee at (0.25, 0.5), the line has slope 2 and reaches 0.02 at
  // 0.01. A knee height of 0 has no such point, and the threshold becomes 0.
  double black, threshold, knee_x, knee_y;
  std::vector<double> control;
  Model(const TMParams_perCase& p, const HDR10PlusCurveParams& c)
      : black(static_cast<double>(p.min_luminance) / p.max_luminance),
        threshold(c.knee_point_y != 0 ? static_cast<double>(c.knee_point_x) / c.knee_point_y *
                                            (10 * black)
                                      : 0),
        knee_x(c.knee_point_x),
        knee_y(c.knee_point_y),
        control(controls(c)) {}
  // The dark segment is tested first, so it wins over the line and the Bezier segment when the
  // threshold lies past the knee. It climbs from black to 10 * black, the height of the line at
  // the threshold. With a threshold of 0 the parameter is set to 0, which avoids the division and
  // gives black.
  double at(double x) const {
    if (x <= threshold)
      return black + 9 * black * bezier_model(kDarkControls, threshold == 0 ? 0 : x / threshold);
    if (x <= knee_x) return knee_x == 0 ? 0 : knee_y / knee_x * x;
    return knee_y + (1 - knee_y) * bezier_model(control, (x - knee_x) / (1 - knee_x));
  }
  // Next to a threshold, float and double can choose different segments. Where the segments do not
  // meet, that would be an error far above the tolerance.
  bool near_a_threshold(double x) const {
    return std::fabs(x - threshold) < 1e-5 || std::fabs(x - knee_x) < 1e-5;
  }
};

struct Shape {
  const char* name;
  TMParams_perCase display;
  HDR10PlusCurveParams curve;
};

std::vector<Shape> shapes() {
  // The seed is fixed and a braced list is evaluated from left to right, so each call returns the
  // same anchors.
  std::mt19937 rng(21);
  return {
      {"typical_9_anchors", display(600, 0.05f), curve(0.2f, 0.35f, random_anchors(rng, 9))},
      {"black_0", display(1000, 0), curve(0.3f, 0.5f, random_anchors(rng, 4))},
      {"15_anchors", display(400, 0.1f), curve(0.04f, 0.06f, random_anchors(rng, 15))},
      {"no_anchors", display(1000, 0.2f), curve(0.5f, 0.6f, {})},
      {"knee_at_origin", display(500, 0.05f), curve(0, 0.1f, random_anchors(rng, 5))},
      {"dark_beyond_knee", display(100, 2), curve(0.1f, 0.15f, random_anchors(rng, 3))},
  };
}

TEST(ToneCurve, FollowsTheDoublePrecisionModel) {
  std::mt19937 rng(22);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const Shape& s : shapes()) {
    const Model model(s.display, s.curve);
    std::vector<float> in(2000);
    for (float& x : in) x = unit(rng);
    // 2003 inputs are not a multiple of four, which leaves a tail of three.
    for (float x : {0.0f, 1.0f, 0.5f}) in.push_back(x);
    std::vector<float> out(in.size());
    nth_order_tone_mapping_curve(&s.display, static_cast<unsigned>(in.size()), &s.curve,
                                 in.data(), out.data());
    for (size_t i = 0; i < in.size(); ++i) {
      if (model.near_a_threshold(in[i])) continue;
      ASSERT_NEAR(out[i], model.at(in[i]), 4e-6) << s.name << " at " << in[i];
    }
  }
}

TEST(ToneCurve, SegmentsMeetAtTheThresholdAndTheKnee) {
  for (const Shape& s : shapes()) {
    const Model model(s.display, s.curve);
    // A threshold past the knee hands over to the Bezier segment directly,
    // and the two need not meet there.
    if (model.threshold > model.knee_x) continue;
    for (double edge : {model.threshold, model.knee_x}) {
      // An edge at 0 has no segment below it to compare with, as with a black of 0 or a knee at
      // the origin.
      if (edge <= 0 || edge >= 1) continue;
      const float at = static_cast<float>(edge);
      // One float to each side of the edge puts the two inputs in different segments, so the
      // difference is the height of any step between them.
      const float below = curve_at(s.display, s.curve, std::nextafter(at, 0.0f));
      const float above = curve_at(s.display, s.curve, std::nextafter(at, 1.0f));
      EXPECT_NEAR(below, above, 2e-6) << s.name << " at " << edge;
    }
  }
}

TEST(ToneCurve, EachThresholdBelongsToTheSegmentBelowIt) {
  const TMParams_perCase d = display(1000, 2);  // r = 0.002
  const HDR10PlusCurveParams c = curve(0.25f, 0.5f, {0.6f, 0.8f});
  const float r = 2.0f / 1000.0f;
  // This is 0.5 * 0.02, about 0.01. The expected values below repeat the float operations step by
  // step, because they are compared bit for bit.
  const float threshold = (0.25f / 0.5f) * (r * 10.0f);
  const float slope = 0.5f / 0.25f;
  // At the knee: the line, not the Bezier segment.
  EXPECT_EQ(bits(curve_at(d, c, 0.25f)), bits(slope * 0.25f));
  // Multiplies by the reciprocal rather than dividing: the two can differ in the last bit.
  const float t = (std::nextafter(0.25f, 1.0f) - 0.25f) * (1.0f / (1.0f - 0.25f));
  EXPECT_EQ(bits(curve_at(d, c, std::nextafter(0.25f, 1.0f))),
            bits(0.5f + (1.0f - 0.5f) * bernstein_polynomial_eval(&c, t)));
  // At the threshold: the dark segment, not the line.
  const float u = threshold * (1.0f / threshold);
  // u is used as computed, since a number times its rounded reciprocal need not be exactly 1.
  EXPECT_EQ(bits(curve_at(d, c, threshold)),
            bits(r + (r * 10.0f - r) * bernstein_polynomial_eval(&velmora::dark_curve_params, u)));
  const float above = std::nextafter(threshold, 1.0f);
  EXPECT_EQ(bits(curve_at(d, c, above)), bits(slope * above));
}

// The dark polynomial is 0 at 0, so only r remains. In the shape with black 0, r is +0, and the
// bits then show that an input of -0 does not come out as -0.
TEST(ToneCurve, BlackInputGivesExactlyTheBlackRatio) {
  for (const Shape& s : shapes()) {
    const float r = s.display.min_luminance / s.display.max_luminance;
    EXPECT_EQ(bits(curve_at(s.display, s.curve, 0.0f)), bits(r)) << s.name;
    EXPECT_EQ(bits(curve_at(s.display, s.curve, -0.0f)), bits(r)) << s.name;
  }
}

TEST(ToneCurve, InputsAboveOneAndNaNGiveTheOutputAtOne) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const Shape& s : shapes()) {
    // The output at 1 is the yardstick, so the check holds for whichever segment 1 falls in.
    const float at_one = curve_at(s.display, s.curve, 1.0f);
    for (float x : {std::nextafter(1.0f, 2.0f), 1.5f, 1e30f, inf, curve_test::from_bits(0x7FC00000u),
                    curve_test::from_bits(0xFFA00001u)})
      EXPECT_EQ(bits(curve_at(s.display, s.curve, x)), bits(at_one)) << s.name << " at " << x;
  }
  // With a Bezier segment the value at 1 is the knee height plus the rest
  // times B(1) = 1.
  const HDR10PlusCurveParams c = curve(0.5f, 0.3f, {0.4f, 0.8f});
  EXPECT_EQ(curve_at(display(1000, 0), c, 1.0f), 0.3f + (1.0f - 0.3f) * 1.0f);
}

TEST(ToneCurve, NegativeInputsTakeTheDarkSegment) {
  const TMParams_perCase d = display(1000, 0.5f);  // r = 0.0005
  const HDR10PlusCurveParams c = curve(0.2f, 0.3f, {0.5f});
  // The dark segment ends near 0.2 / 0.3 * 0.005 = 0.0033, so -0.001 has the parameter -0.3. The
  // polynomial is negative there and the output drops below r.
  const Model model(d, c);
  // The dark polynomial continues below 0.
  EXPECT_NEAR(curve_at(d, c, -0.001f), model.at(-0.001), 1e-9);
  EXPECT_LT(curve_at(d, c, -0.001f), 0.0005f);
  // With no dark segment (T = 0) every negative input maps to r.
  const HDR10PlusCurveParams flat_knee = curve(0.2f, 0.0f, {0.5f});
  EXPECT_EQ(curve_at(d, flat_knee, -0.3f), 0.5f / 1000.0f);
}

TEST(ToneCurve, KneeHeightZero) {
  const TMParams_perCase d = display(1000, 0.05f);
  const HDR10PlusCurveParams c = curve(0.25f, 0.0f, {0.3f, 0.6f});
  EXPECT_EQ(curve_at(d, c, 0.0f), 0.05f / 1000.0f);
  // The line from the origin to a knee of height 0 is flat. Since the dark segment covers only
  // inputs up to 0, the output falls from r at 0 to exactly 0 just above it.
  for (float x : {1e-7f, 0.1f, 0.25f}) EXPECT_EQ(bits(curve_at(d, c, x)), bits(0.0f)) << x;
  const float x = 0.7f;
  EXPECT_EQ(curve_at(d, c, x), 1.0f * bernstein_polynomial_eval(&c, (x - 0.25f) * (1 / 0.75f)));
}

// The knee input is 0, so the threshold is 0 as well and there is no line. The Bezier parameter is
// then x itself, and the output jumps from r at 0 to about 0.2 at 1e-9.
TEST(ToneCurve, KneeAtTheOriginStartsTheBezierAtZero) {
  const TMParams_perCase d = display(1000, 0.05f);
  const HDR10PlusCurveParams c = curve(0.0f, 0.2f, {0.3f, 0.6f, 0.9f});
  EXPECT_EQ(curve_at(d, c, 0.0f), 0.05f / 1000.0f);
  for (float x : {1e-9f, 0.3f, 0.8f})
    EXPECT_EQ(curve_at(d, c, x), 0.2f + (1.0f - 0.2f) * bernstein_polynomial_eval(&c, x)) << x;
}

TEST(ToneCurve, KneeAtOneIsLinearAndNeverReadsTheAnchors) {
  const TMParams_perCase d = display(1000, 0.05f);
  HDR10PlusCurveParams c = curve(1.0f, 0.8f, {});
  c.num_bezier_curve_anchors = 15;
  // One NaN anchor read into the sum would make the output NaN and fail the comparison.
  for (float& a : c.bezier_curve_anchors) a = std::numeric_limits<float>::quiet_NaN();
  for (float x : {0.3f, 0.77f, 1.0f, 2.0f}) {
    // Inputs above 1 are held at 1, so 2.0 gives 0.8, the height of the knee.
    const float held = x < 1 ? x : 1;
    EXPECT_EQ(curve_at(d, c, x), 0.8f * held) << x;
  }
}

TEST(ToneCurve, NoAnchorsIsAStraightLineFromTheKnee) {
  const TMParams_perCase d = display(1000, 0);
  const HDR10PlusCurveParams c = curve(0.4f, 0.7f, {});
  for (float x : {0.5f, 0.8f, 1.0f}) {
    // The polynomial returns t unchanged when there are no anchors, which leaves only the scaling
    // from the knee to 1.
    const float t = (x - 0.4f) * (1.0f / (1.0f - 0.4f));
    EXPECT_EQ(curve_at(d, c, x), 0.7f + (1.0f - 0.7f) * t) << x;
  }
}

TEST(ToneCurve, HighBlackMovesTheDarkSegmentPastTheKnee) {
  // 10 r = 0.2 exceeds the knee height 0.15, so T = (0.1 / 0.15) * 0.2
  // lies above the knee at 0.1.
  const TMParams_perCase d = display(100, 2);
  const HDR10PlusCurveParams c = curve(0.1f, 0.15f, {0.5f});
  const Model model(d, c);
  ASSERT_GT(model.threshold, 0.1);
  // Between the knee at 0.1 and the threshold near 0.133, where choosing by the knee alone would
  // give the Bezier segment.
  const float x = 0.12f;
  EXPECT_NEAR(curve_at(d, c, x), model.black + 9 * model.black *
                                                   bezier_model(kDarkControls, x / model.threshold),
              2e-7);
  // A threshold at or above 1 puts every input in the dark segment.
  const TMParams_perCase darker = display(100, 16);
  // Here 10 r is 1.6 and the threshold about 1.07. The model gives roughly 1.36 at 0.9, so the
  // curve's output is not limited to 1.
  const Model all_dark(darker, c);
  ASSERT_GE(all_dark.threshold, 1.0);
  EXPECT_NEAR(curve_at(darker, c, 0.9f),
              all_dark.black + 9 * all_dark.black *
                                   bezier_model(kDarkControls, 0.9 / all_dark.threshold),
              1e-6);
}

TEST(ToneCurve, AnchorCountsBeyondTheRecord) {
  const TMParams_perCase d = display(600, 0.05f);
  std::mt19937 rng(23);
  HDR10PlusCurveParams c = curve(0.2f, 0.3f, random_anchors(rng, 15));
  // Above the knee at 0.2, so the Bezier segment and with it the anchor count decide the output.
  const float x = 0.66f;
  const float order16 = curve_at(d, c, x);
  c.num_bezier_curve_anchors = 16;
  EXPECT_EQ(bits(curve_at(d, c, x)), bits(order16));
  c.num_bezier_curve_anchors = 254;
  EXPECT_EQ(bits(curve_at(d, c, x)), bits(order16));
  // 255: order 0, every input above the knee gives the knee height.
  c.num_bezier_curve_anchors = 255;
  for (float above : {0.21f, 0.5f, 1.0f}) EXPECT_EQ(curve_at(d, c, above), 0.3f) << above;
}

// Both the exact and the fast curve must leave the output alone, even though the pointers are
// valid.
TEST(ToneCurve, CountZeroWritesNothing) {
  const TMParams_perCase d = display(600, 0.05f);
  const HDR10PlusCurveParams c = curve(0.2f, 0.3f, {0.5f});
  const float in = 0.5f;
  float out = -7.0f;
  nth_order_tone_mapping_curve(&d, 0, &c, &in, &out);
  EXPECT_EQ(out, -7.0f);
  speedup_nth_order_tone_mapping_curve(&d, 0, &c, &in, &out);
  EXPECT_EQ(out, -7.0f);
}

}  // namespace
