// The tone curve four inputs at a time, bit for bit equal to
// tone_curve_at() on each input.
#ifndef VELMORA_SRC_CURVE_TONE_CURVE_VECTOR_H
#define VELMORA_SRC_CURVE_TONE_CURVE_VECTOR_H

#include <cstddef>

#include "curve/curve_shape.h"

namespace velmora {

// out[i] = tone_curve_at(shape, in[i]) for i < count. out must be in
// itself or share no memory with in: each group of inputs is read before
// its outputs are written.
void tone_curve_vector(const CurveShape& shape, const float* in, float* out, size_t count);

}  // namespace velmora

#endif  // VELMORA_SRC_CURVE_TONE_CURVE_VECTOR_H
