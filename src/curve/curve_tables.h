// Constant tables of the tone curve.
#ifndef VELMORA_SRC_CURVE_CURVE_TABLES_H
#define VELMORA_SRC_CURVE_CURVE_TABLES_H

#include <cstddef>
#include <cstdint>

#include "velmora/curve_params.h"

namespace velmora {

// Row j (0..15) holds (j + 1 choose k) for k = 0..j + 1 and 0 after that;
// a Bezier of order n (1..16) uses row n - 1. The largest entry is
// 16 choose 8 = 12870, so every entry is exact in single precision.
struct BinomialTable {
  uint16_t entry[16][17];
  constexpr const uint16_t* operator[](size_t row) const { return entry[row]; }
};

// Pascal's rule, (m choose k) = (m - 1 choose k - 1) + (m - 1 choose k),
// starting from (0 choose k) = 1, 0, 0, ...
constexpr BinomialTable make_binomial_coefficients() {
  BinomialTable table{};
  unsigned previous[17] = {1};
  for (size_t j = 0; j < 16; ++j) {
    unsigned current[17] = {1};
    for (size_t k = 1; k < 17; ++k) current[k] = previous[k - 1] + previous[k];
    for (size_t k = 0; k < 17; ++k) {
      table.entry[j][k] = static_cast<uint16_t>(current[k]);
      previous[k] = current[k];
    }
  }
  return table;
}

inline constexpr BinomialTable binomial_coefficients = make_binomial_coefficients();

// The fixed dark segment near black: an order-4 Bezier with control values
// 0, 300/1023, 500/1023, 13/18, 1 (each the correctly rounded quotient).
inline constexpr HDR10PlusCurveParams dark_curve_params = {
    0.0f, 0.0f, 3, {0, 0, 0}, {300.0f / 1023.0f, 500.0f / 1023.0f, 13.0f / 18.0f}};

}  // namespace velmora

#endif  // VELMORA_SRC_CURVE_CURVE_TABLES_H
