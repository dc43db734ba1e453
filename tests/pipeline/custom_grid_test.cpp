/*
 * Checks the rows design_custom_grid writes, from exact figures to general bounds. Peaks are
 * mostly given as codes and turned into light by light_of_code, so expected rows can be read on
 * the same 0 to 4095 scale. Each Grid starts filled with 0xEE bytes, which is how the tests see
 * that entries were left unwritten.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pipeline/grid_rows.h"
#include "velmora/custom_grid.h"
#include "velmora/quintar.h"

namespace {

using velmora_test::Grid;
using velmora_test::light_of_code;

TEST(CustomGrid, FigureTable) {
  const struct {
    float peak_code;
    unsigned char n;
    std::vector<unsigned> row;
  } cases[] = {
      {4095, 17, {0, 502, 955, 1362, 1728, 2058, 2355, 2622, 2862, 3079, 3273, 3449, 3606, 3748,
                  3876, 3991, 4095}},
      {3000, 5, {0, 872, 1657, 2364, 3000}},
      // A small peak: the minimum step decides.
      {100, 17, {0, 16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 256}},
      {3000, 2, {0, 3000}},
      {0, 3, {0, 16, 32}},
      {4095, 1, {0}},
  };
  for (const auto& c : cases) {
    Grid g;
    // The last three arguments differ, yet all three rows must be equal, and a peak code of 0 must
    // still give 0, 16, 32.
    design_custom_grid(g.rows, c.n, light_of_code(c.peak_code), 0.5f, 0.25f, 0.125f);
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(g.row(r, c.n), c.row) << "P " << c.peak_code << " N " << +c.n;
    }
    // With 17 points the row is full and index 17 would lie outside it.
    if (c.n < 17) {
      EXPECT_EQ(g.rows[0][c.n], 0xEEEEEEEEu) << "entries from N on untouched";
    }
  }
}

TEST(CustomGrid, StepsNeverFallBelowSixteenNorPassTheTop) {
  for (float code = 0; code <= 4095; code += 97) {
    for (unsigned char n = 2; n <= 17; ++n) {
      Grid g;
      design_custom_grid(g.rows, n, light_of_code(code), 0, 0, 0);
      EXPECT_EQ(g.rows[0][0], 0u);
      for (unsigned i = 1; i < n; ++i) {
        EXPECT_LE(g.rows[0][i], 4095u);
        // A step may be shorter than 16 only on reaching 4095: 4090 then 4095 passes, 4080 then
        // 4090 does not.
        EXPECT_TRUE(g.rows[0][i] == 4095u || g.rows[0][i] >= g.rows[0][i - 1] + 16)
            << "code " << code << " n " << +n << " i " << i;
      }
    }
  }
}

TEST(CustomGrid, NoPointsLeavesTheGridAndMoreThanSeventeenAreCut) {
  Grid untouched;
  design_custom_grid(untouched.rows, 0, 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(untouched.rows[0][0], 0xEEEEEEEEu);

  Grid cut, full;
  design_custom_grid(cut.rows, 255, 1.0f, 0, 0, 0);
  design_custom_grid(full.rows, 17, 1.0f, 0, 0, 0);
  EXPECT_EQ(std::memcmp(cut.rows, full.rows, sizeof cut.rows), 0);
}

// Peaks that are no luminance still give a grid inside the code range.
TEST(CustomGrid, OddPeaks) {
  for (float peak : {-1.0f, 0.0f, 2.0f, __builtin_nanf(""), __builtin_inff()}) {
    Grid g;
    design_custom_grid(g.rows, 17, peak, peak, peak, peak);
    for (unsigned i = 1; i < 17; ++i) {
      EXPECT_LE(g.rows[2][i], 4095u);
      // Equal neighbours are allowed here, unlike the sixteen-code step required for ordinary
      // peaks.
      EXPECT_GE(g.rows[2][i], g.rows[2][i - 1]);
    }
  }
}

}  // namespace
