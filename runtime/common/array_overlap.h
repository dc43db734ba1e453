// Whether arrays share memory. The vector paths process several elements
// at once, which equals element-by-element order only when no array that
// is written shares memory with another array of the same call.
#ifndef VELMORA_RUNTIME_COMMON_ARRAY_OVERLAP_H
#define VELMORA_RUNTIME_COMMON_ARRAY_OVERLAP_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace velmora {

// True when [a, a + count) and [b, b + count) share at least one float.
inline bool floats_overlap(const float* a, const float* b, size_t count) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a);
  const uintptr_t y = reinterpret_cast<uintptr_t>(b);
  const uintptr_t bytes = count * sizeof(float);
  return count != 0 && x < y + bytes && y < x + bytes;
}

// True when no written array overlaps another written array or any read
// array (read arrays may overlap each other).
inline bool written_arrays_disjoint(std::initializer_list<float*> written,
                                    std::initializer_list<const float*> read, size_t count) {
  for (auto w = written.begin(); w != written.end(); ++w) {
    for (auto other = w + 1; other != written.end(); ++other)
      if (floats_overlap(*w, *other, count)) return false;
    for (const float* r : read)
      if (floats_overlap(*w, r, count)) return false;
  }
  return true;
}

}  // namespace velmora

#endif  // VELMORA_RUNTIME_COMMON_ARRAY_OVERLAP_H
