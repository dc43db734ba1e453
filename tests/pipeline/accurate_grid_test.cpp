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

// The enhanced picture's grid: every size from 0 to the range's end in
// strictly increasing codes (one point: the range's end), each point at
// its equal share of the 17-point knots, linear between them, to the
// nearest code; the same codes on every platform.
TEST(EnhancedGrid, EverySizeTakesEqualSharesOfTheKnots) {
  const std::vector<unsigned> knots = {0,    238,  338,  481,  608,  851,  1193, 1640, 1960,
                                       2270, 2500, 2730, 2960, 3160, 3365, 3570, 4095};
  for (unsigned n = 1; n <= 17; ++n) {
    unsigned int rows[3][17] = {};
    velmora::design_enhanced_grid_rows(rows, n);
    for (const auto& row : rows) {
      EXPECT_EQ(row[n - 1], 4095u) << n;
      if (n == 1) continue;
      EXPECT_EQ(row[0], 0u) << n;
      for (unsigned i = 1; i < n; ++i) EXPECT_GT(row[i], row[i - 1]) << n << " " << i;
      for (unsigned i = 0; i < n; ++i) {
        const double at = 16.0 * i / (n - 1);
        const unsigned k = std::min(15u, static_cast<unsigned>(at));
        const double want = knots[k] + (at - k) * (knots[k + 1] - knots[k]);
        EXPECT_LE(std::fabs(row[i] - want), 0.5) << n << " " << i;
      }
    }
    EXPECT_EQ((std::vector<unsigned>(rows[0], rows[0] + n)), (std::vector<unsigned>(rows[2], rows[2] + n))) << n;
  }
  unsigned int rows[3][17] = {};
  velmora::design_enhanced_grid_rows(rows, 17);
  EXPECT_EQ(std::vector<unsigned>(rows[1], rows[1] + 17), knots);
  velmora::design_enhanced_grid_rows(rows, 9);
  EXPECT_EQ(std::vector<unsigned>(rows[1], rows[1] + 9),
            (std::vector<unsigned>{0, 338, 608, 1193, 1960, 2500, 2960, 3365, 4095}));
  velmora::design_enhanced_grid_rows(rows, 6);
  EXPECT_EQ(std::vector<unsigned>(rows[1], rows[1] + 6), (std::vector<unsigned>{0, 506, 1372, 2408, 3120, 4095}));
  // Larger sizes are cut to 17, and entries from n on are left alone.
  unsigned int wide[3][17] = {};
  velmora::design_enhanced_grid_rows(wide, 40);
  EXPECT_EQ(std::vector<unsigned>(wide[0], wide[0] + 17), knots);
  for (auto& row : wide) row[16] = 7;
  velmora::design_enhanced_grid_rows(wide, 3);
  EXPECT_EQ((std::vector<unsigned>{wide[2][0], wide[2][1], wide[2][2], wide[2][16]}),
            (std::vector<unsigned>{0, 1960, 4095, 7}));
}

}  // namespace
