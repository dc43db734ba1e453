// The anchor fit: exact where the curve has the order asked for; for a
// shoulder steeper than its order draws, rising, within [0, 1] and far
// closer in the weighted largest error than the straight line. Raising a
// segment's order (as the OOTF module does before its shoulder) draws the
// same segment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/bezier_anchor_fit.h"

namespace {

using velmora_cli::BezierSample;
using velmora_cli::bernstein_terms;
using velmora_cli::bezier_value;
using velmora_cli::fit_bezier_anchors;
using velmora_cli::order_raising;

std::vector<BezierSample> samples_of(const std::vector<double>& anchors, unsigned count, double weight) {
  std::vector<BezierSample> samples;
  for (unsigned i = 0; i < count; ++i) {
    const double t = i / double(count - 1);
    samples.push_back({t, bezier_value(anchors, t), weight});
  }
  return samples;
}

double largest_error(const std::vector<BezierSample>& samples, const std::vector<double>& anchors) {
  double worst = 0;
  for (const BezierSample& s : samples) worst = std::max(worst, s.weight * std::fabs(bezier_value(anchors, s.t) - s.value));
  return worst;
}

void expect_usable(const std::vector<double>& anchors) {
  double previous = 0;
  for (double a : anchors) {
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_GE(a, previous);
    EXPECT_LE(a, 1.0);
    previous = a;
  }
}

TEST(BezierAnchorFit, RecoversACurveOfItsOwnOrderAndFollowsASteeperOne) {
  // A rising curve of 9 anchors comes back as it is.
  const std::vector<double> nine = {0.3, 0.45, 0.55, 0.7, 0.78, 0.85, 0.9, 0.95, 0.98};
  const std::vector<double> got = fit_bezier_anchors(samples_of(nine, 200, 100), 9);
  ASSERT_EQ(got.size(), 9u);
  for (size_t i = 0; i < nine.size(); ++i) EXPECT_NEAR(got[i], nine[i], 1e-6) << i;

  // A steep shoulder of 15 anchors (all near 1, as the module writes for a
  // display far dimmer than the scene) in 9: rising, within [0, 1], and
  // far closer than the straight line.
  const std::vector<double> shoulder(15, 0.999);
  const std::vector<BezierSample> steep = samples_of(shoulder, 400, 100);
  const std::vector<double> fitted = fit_bezier_anchors(steep, 9);
  expect_usable(fitted);
  const std::vector<double> line = fit_bezier_anchors({}, 9);
  EXPECT_LT(largest_error(steep, fitted), 0.5 * largest_error(steep, line));
}

TEST(BezierAnchorFit, RaisedControlsDrawTheSameSegment) {
  // A record's 9 anchors (order 10) raised to the module's order 16, and
  // order 3 to itself.
  struct Case {
    std::vector<double> controls;  // P0..Pn
    unsigned order;
  } const cases[] = {{{0, 0.3, 0.45, 0.55, 0.7, 0.78, 0.85, 0.9, 0.95, 0.98, 1}, 16}, {{0, 0.8, 0.9, 1}, 3}};
  for (const Case& c : cases) {
    const unsigned from = static_cast<unsigned>(c.controls.size()) - 1;
    const std::vector<std::vector<double>> raising = order_raising(from, c.order);
    ASSERT_EQ(raising.size(), c.order + 1u);
    std::vector<double> raised(c.order + 1, 0.0);
    for (unsigned k = 0; k <= c.order; ++k)
      for (unsigned j = 0; j <= from; ++j) raised[k] += raising[k][j] * c.controls[j];
    EXPECT_EQ(raised.front(), c.controls.front());
    EXPECT_EQ(raised.back(), c.controls.back());
    for (double t = 0; t <= 1.0; t += 1.0 / 64) {
      const std::vector<double> low = bernstein_terms(from, t), high = bernstein_terms(c.order, t);
      double a = 0, b = 0;
      for (unsigned k = 0; k <= from; ++k) a += low[k] * c.controls[k];
      for (unsigned k = 0; k <= c.order; ++k) b += high[k] * raised[k];
      EXPECT_NEAR(a, b, 1e-12) << c.order << " at " << t;
    }
  }
}

}  // namespace
