// The OOTF module's PQ pair, against ST 2084 evaluated with libm's double
// pow (close enough for a reference; the module's own is built to give the
// same bits everywhere).
#include <gtest/gtest.h>

#include <cmath>

#include "pq_luminance.h"

namespace {

using velmoraootf::pq_code;
using velmoraootf::pq_luminance;

double reference_code(double luminance) {
  const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 32.0;
  const double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 128.0, c3 = 2392.0 / 128.0;
  const double y = std::pow(luminance / 10000.0, m1);
  return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

TEST(VelmoraOotfPq, MatchesTheStandard) {
  for (double luminance : {0.0, 0.005, 0.1, 1.0, 48.0, 100.0, 1000.0, 4000.0, 9999.0}) {
    EXPECT_NEAR(pq_code(luminance), reference_code(luminance), 1e-12) << luminance;
  }
  // Published anchor points: 100 cd/m2 is code 0.508078, 1000 is 0.751827.
  EXPECT_NEAR(pq_code(100.0), 0.508078, 1e-6);
  EXPECT_NEAR(pq_code(1000.0), 0.751827, 1e-6);
  EXPECT_EQ(pq_code(10000.0), 1.0);
  EXPECT_EQ(pq_luminance(1.0), 10000.0);
}

TEST(VelmoraOotfPq, RoundTripsAndHoldsItsRange) {
  for (double luminance = 0.001; luminance < 10000.0; luminance *= 1.3) {
    EXPECT_NEAR(pq_luminance(pq_code(luminance)) / luminance, 1.0, 1e-11) << luminance;
  }
  EXPECT_EQ(pq_code(-1.0), pq_code(0.0));
  EXPECT_EQ(pq_code(NAN), pq_code(0.0));
  EXPECT_EQ(pq_code(20000.0), 1.0);
  // The foot of the curve and everything below it is black.
  EXPECT_EQ(pq_luminance(pq_code(0.0)), 0.0);
  EXPECT_EQ(pq_luminance(0.0), 0.0);
  EXPECT_EQ(pq_luminance(-0.5), 0.0);
  EXPECT_EQ(pq_luminance(2.0), 10000.0);
}

}  // namespace
