#include "pipeline/accurate_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pipeline/grid_rows.h"
#include "velmora/custom_grid.h"
#include "velmora/quintar.h"

namespace {

using velmora_test::Grid;
using velmora_test::light_of_code;

// The accuracy grid of the custom grid for a peak code and N.
Grid accurate(float peak_code, unsigned char n) {
  Grid g;
  design_custom_grid(g.rows, n, light_of_code(peak_code), 0, 0, 0);
  velmora::design_accurate_grid(g.rows, n);
  return g;
}

// Figures recorded from the design; the integer arithmetic gives them on
// every platform.
TEST(AccurateGrid, FigureTable) {
  const struct {
    float peak_code;
    unsigned char n;
    std::vector<unsigned> row;
  } cases[] = {
#include "accurate_grid_figures.inc"
  };
  for (const auto& c : cases) {
    const Grid g = accurate(c.peak_code, c.n);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(g.row(r, c.n), c.row) << "P " << c.peak_code << " N " << +c.n;
  }
}

// N codes from 0 to the custom grid's last code, strictly increasing, the
// same in every row, nothing written from N on: for every peak code and N.
TEST(AccurateGrid, IncreasingCodesToTheCustomTop) {
  for (float code = 0; code <= 4095; code += 13) {
    for (unsigned char n = 0; n <= 17; ++n) {
      Grid custom;
      design_custom_grid(custom.rows, n, light_of_code(code), 0, 0, 0);
      const Grid g = accurate(code, n);
      const auto where = "P " + std::to_string(code) + " N " + std::to_string(n);
      if (n < 17) {
        EXPECT_EQ(g.rows[0][n], 0xEEEEEEEEu) << where;
      }
      if (n == 0) continue;
      for (int r = 0; r < 3; ++r) EXPECT_EQ(g.row(r, n), g.row(0, n)) << where;
      EXPECT_EQ(g.rows[0][0], 0u) << where;
      EXPECT_EQ(g.rows[0][n - 1], custom.rows[0][n - 1]) << where;
      for (unsigned i = 1; i < n; ++i) ASSERT_GT(g.rows[0][i], g.rows[0][i - 1]) << where << " i " << i;
    }
  }
}

// The grid's cells near black are narrower than the custom grid's, and
// near the peak no wider than the uniform grid's.
TEST(AccurateGrid, DenseNearBlackWithoutLosingThePeak) {
  for (float code : {1500.0f, 2500.0f, 3100.0f, 4095.0f}) {
    for (unsigned char n : {uint8_t{9}, uint8_t{13}, uint8_t{17}}) {
      Grid custom;
      design_custom_grid(custom.rows, n, light_of_code(code), 0, 0, 0);
      const Grid g = accurate(code, n);
      const unsigned top = custom.rows[0][n - 1];
      EXPECT_LT(g.rows[0][1], custom.rows[0][1]) << code << " " << +n;
      EXPECT_LE(top - g.rows[0][n - 2], (top + n - 2) / (n - 1)) << code << " " << +n;
    }
  }
}

// Cells that the custom grid repeats at the largest code, and rows too
// short for N distinct codes, stay as they are.
TEST(AccurateGrid, LeavesRowsWithoutRoomAlone) {
  unsigned int rows[3][17] = {};
  for (auto& row : rows)
    for (unsigned i = 0; i < 5; ++i) row[i] = i < 4 ? i : 3;
  velmora::design_accurate_grid(rows, 5);
  EXPECT_EQ((std::vector<unsigned>{rows[1], rows[1] + 5}), (std::vector<unsigned>{0, 1, 2, 3, 3}));
  for (auto& row : rows)
    for (unsigned i = 0; i < 17; ++i) row[i] = i < 14 ? 300 * i : 4095;
  velmora::design_accurate_grid(rows, 17);
  for (unsigned i = 1; i < 17; ++i) EXPECT_GT(rows[2][i], rows[2][i - 1]) << i;
  EXPECT_EQ(rows[2][16], 4095u);
}

// The enhanced picture's grid: searched knots at three display peaks,
// each knot interpolated between neighbouring tables on the logarithm of
// the peak (an octave's piecewise-linear logarithm, as a float's bits
// give it), the end tables beyond the ends; then every size from 0 to the
// range's end in strictly increasing codes (one point: the range's end),
// each point at its equal share of the 17 knots, linear between them, to
// the nearest code. Checked against that reckoning in double.
struct KnotTable {
  double peak;
  std::vector<unsigned> knots;
};
const std::vector<KnotTable>& knot_tables() {
  static const std::vector<KnotTable> tables = {
      {100, {0, 258, 415, 580, 757, 938, 1227, 1503, 1773, 2035, 2284, 2503, 2723, 2969, 3165, 3450, 4095}},
      {400, {0, 256, 423, 633, 858, 1104, 1358, 1632, 1935, 2212, 2510, 2743, 2961, 3152, 3346, 3596, 4095}},
      {1000, {0, 235, 336, 480, 641, 880, 1146, 1465, 1780, 2182, 2650, 2964, 3164, 3362, 3591, 3844, 4095}},
  };
  return tables;
}

// log2 within the octave made linear: e + (x / 2^e - 1), x in [2^e, 2^(e+1)).
double octave_log(double x) {
  int e = 0;
  const double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
  return (e - 1) + (2 * m - 1);
}

std::vector<double> reference_knots(double peak) {
  const auto& t = knot_tables();
  if (!(peak > t.front().peak)) return std::vector<double>(t.front().knots.begin(), t.front().knots.end());
  if (!(peak < t.back().peak)) return std::vector<double>(t.back().knots.begin(), t.back().knots.end());
  size_t k = 1;
  while (peak > t[k].peak) ++k;
  const double w = (octave_log(peak) - octave_log(t[k - 1].peak)) / (octave_log(t[k].peak) - octave_log(t[k - 1].peak));
  std::vector<double> knots(17);
  for (size_t i = 0; i < 17; ++i) knots[i] = (1 - w) * t[k - 1].knots[i] + w * t[k].knots[i];
  return knots;
}

std::vector<unsigned> enhanced_row(unsigned n, float peak) {
  unsigned int rows[3][17] = {};
  velmora::design_enhanced_grid_rows(rows, n, peak);
  const std::vector<unsigned> red(rows[0], rows[0] + n), green(rows[1], rows[1] + n), blue(rows[2], rows[2] + n);
  EXPECT_EQ(red, green) << n << " " << peak;
  EXPECT_EQ(red, blue) << n << " " << peak;
  return green;
}

TEST(EnhancedGrid, EveryPeakAndSizeTakesEqualSharesOfTheKnotsForItsPeak) {
  for (const float peak : {1.0f, 50.0f, 100.0f, 101.0f, 150.0f, 200.0f, 399.9f, 400.0f, 600.0f, 999.0f, 1000.0f,
                           2000.0f, 10000.0f, 0.0f, -5.0f, NAN}) {
    const std::vector<double> knots = reference_knots(peak);
    for (unsigned n = 1; n <= 17; ++n) {
      const std::vector<unsigned> row = enhanced_row(n, peak);
      EXPECT_EQ(row[n - 1], 4095u) << n;
      if (n == 1) continue;
      EXPECT_EQ(row[0], 0u) << n;
      for (unsigned i = 1; i < n; ++i) EXPECT_GT(row[i], row[i - 1]) << peak << " " << n << " " << i;
      for (unsigned i = 0; i < n; ++i) {
        const double at = 16.0 * i / (n - 1);
        const unsigned k = std::min(15u, static_cast<unsigned>(at));
        const double want = knots[k] + (at - k) * (knots[k + 1] - knots[k]);
        // Half a code for the knots' rounding, half for the share's.
        EXPECT_LE(std::fabs(row[i] - want), n == 17 ? 0.5 : 1.0) << peak << " " << n << " " << i;
      }
    }
  }
  for (const KnotTable& t : knot_tables()) EXPECT_EQ(enhanced_row(17, static_cast<float>(t.peak)), t.knots) << t.peak;
  EXPECT_EQ(enhanced_row(17, 50.0f), knot_tables().front().knots);
  EXPECT_EQ(enhanced_row(17, 4000.0f), knot_tables().back().knots);
  EXPECT_EQ(enhanced_row(17, 200.0f),
            (std::vector<unsigned>{0, 257, 419, 607, 808, 1021, 1293, 1568, 1854, 2124, 2397, 2623, 2842, 3061, 3256,
                                   3523, 4095}));
  EXPECT_EQ(enhanced_row(17, 600.0f),
            (std::vector<unsigned>{0, 247, 385, 566, 763, 1006, 1265, 1559, 1867, 2199, 2571, 2840, 3050, 3244, 3453,
                                   3705, 4095}));
  EXPECT_EQ(enhanced_row(9, 400.0f), (std::vector<unsigned>{0, 423, 858, 1358, 1935, 2510, 2961, 3346, 4095}));
  EXPECT_EQ(enhanced_row(6, 1000.0f), (std::vector<unsigned>{0, 512, 1274, 2463, 3322, 4095}));
  // Larger sizes are cut to 17, and entries from n on are left alone.
  unsigned int wide[3][17] = {};
  velmora::design_enhanced_grid_rows(wide, 40, 1000.0f);
  EXPECT_EQ(std::vector<unsigned>(wide[0], wide[0] + 17), knot_tables().back().knots);
  for (auto& row : wide) row[16] = 7;
  velmora::design_enhanced_grid_rows(wide, 3, 1000.0f);
  EXPECT_EQ((std::vector<unsigned>{wide[2][0], wide[2][1], wide[2][2], wide[2][16]}),
            (std::vector<unsigned>{0, knot_tables().back().knots[8], 4095, 7}));
}

// Continuous in the display's peak: a step of a thousandth of the peak,
// or to the next float across a table's own peak, moves no point by more
// than a code, from 10 to 20000 cd/m2.
TEST(EnhancedGrid, NoPointJumpsAsThePeakSweeps) {
  std::vector<float> peaks;
  for (float d = 10.0f; d < 20000.0f; d *= 1.001f) peaks.push_back(d);
  for (const KnotTable& t : knot_tables()) {
    const float p = static_cast<float>(t.peak);
    peaks.insert(peaks.end(), {std::nextafter(p, 0.0f), p, std::nextafter(p, 1e9f)});
  }
  std::sort(peaks.begin(), peaks.end());
  for (const unsigned n : {5u, 17u}) {
    std::vector<unsigned> before = enhanced_row(n, peaks[0]);
    for (size_t k = 1; k < peaks.size(); ++k) {
      const std::vector<unsigned> row = enhanced_row(n, peaks[k]);
      for (unsigned i = 0; i < n; ++i)
        EXPECT_LE(std::abs(static_cast<int>(row[i]) - static_cast<int>(before[i])), 1)
            << peaks[k] << " " << n << " " << i;
      before = row;
    }
  }
}

}  // namespace
