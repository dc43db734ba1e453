// One buffer that holds every array of a plane step at chosen offsets, so
// that tests can lay the planes and work arrays apart, side by side or on
// top of each other, and run the same layout twice.
#ifndef VELMORA_TESTS_CURVE_PLANE_BUFFER_H
#define VELMORA_TESTS_CURVE_PLANE_BUFFER_H

#include <cstddef>
#include <vector>

#include "curve/float_samples.h"

namespace curve_test {

// Offsets, in floats, of the arrays of a step inside the buffer.
struct Layout {
  const char* name;
  size_t r, g, b, in, out;
};

// Arrays far apart, each at its own misalignment.
inline Layout apart(size_t count) {
  const size_t stride = count + 37;
  return {"apart", 1, 1 + stride, 2 + 2 * stride, 3 + 3 * stride, 1 + 4 * stride};
}

struct PlaneBuffer {
  std::vector<float> data;
  float* planes[3];
  PlaneBuffer(const Layout& layout, size_t count, uint32_t seed, float low, float high)
      : data(mixed_floats(seed, 6 * (count + 40), low, high)) {
    planes[0] = data.data() + layout.r;
    planes[1] = data.data() + layout.g;
    planes[2] = data.data() + layout.b;
  }
  const float* at(size_t offset) const { return data.data() + offset; }
  float* at(size_t offset) { return data.data() + offset; }
};

}  // namespace curve_test

#endif  // VELMORA_TESTS_CURVE_PLANE_BUFFER_H
