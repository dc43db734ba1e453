// Runs a per-element step over the three planes of a LUT four elements at
// a time: loads (R, G, B) of a group, lets the step rewrite them and stores
// them back. The last group may be shorter; its unused lanes hold +0 and
// are never stored.
#ifndef VELMORA_SRC_CURVE_PLANE_GROUPS_H
#define VELMORA_SRC_CURVE_PLANE_GROUPS_H

#include <cstddef>

#include "common/simd.h"

namespace velmora {

// Lanes i..i + n - 1 of p (n <= kLanes).
inline simd::F4 load_group(const float* p, size_t i, size_t n) {
  return n == simd::kLanes ? simd::load(p + i) : simd::load_partial(p + i, n);
}
inline void store_group(float* p, size_t i, size_t n, simd::F4 v) {
  if (n == simd::kLanes) {
    simd::store(p + i, v);
  } else {
    simd::store_partial(p + i, v, n);
  }
}

// step(i, n, r, g, b) for each group of n elements starting at i.
template <typename Step>
inline void for_each_plane_group(float* R, float* G, float* B, size_t count, Step step) {
  for (size_t i = 0; i < count; i += simd::kLanes) {
    const size_t n = count - i < simd::kLanes ? count - i : simd::kLanes;
    simd::F4 r = load_group(R, i, n), g = load_group(G, i, n), b = load_group(B, i, n);
    step(i, n, r, g, b);
    store_group(R, i, n, r);
    store_group(G, i, n, g);
    store_group(B, i, n, b);
  }
}

}  // namespace velmora

#endif  // VELMORA_SRC_CURVE_PLANE_GROUPS_H
