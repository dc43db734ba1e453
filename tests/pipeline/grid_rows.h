// Helpers of the grid designers' tests: grid rows to fill, and the light
// of a grid code as the designers see it.
#ifndef VELMORA_TESTS_PIPELINE_GRID_ROWS_H
#define VELMORA_TESTS_PIPELINE_GRID_ROWS_H

#include <cstring>
#include <vector>

#include "velmora/grid_limit.h"
#include "velmora/quintar.h"

namespace velmora_test {

// The linear light whose PQ code (through the core module, as the grid sees
// it) is `code`.
inline float light_of_code(float code) {
  float v = code;
  float* plane = &v;
  st2084_inverse_tf_plus(&plane, 1, 1, 4095, 1);
  return v;
}

// Three grid rows, filled with a pattern so that entries a designer leaves
// alone show.
struct Grid {
  unsigned int rows[3][velmora::kMaxGridSize];
  Grid() { std::memset(rows, 0xEE, sizeof rows); }
  std::vector<unsigned> row(int r, unsigned n) const { return {rows[r], rows[r] + n}; }
};

}  // namespace velmora_test

#endif  // VELMORA_TESTS_PIPELINE_GRID_ROWS_H
