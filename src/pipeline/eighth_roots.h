// The eighth roots of the enhanced picture's perceptual mix, its dearest
// operation: on x86-64 processors with AVX eight lanes at a time, where
// one square root of eight lanes costs about what one of four does.
// Internal, like pipeline/frame_plan.h.
#ifndef VELMORA_SRC_PIPELINE_EIGHTH_ROOTS_H
#define VELMORA_SRC_PIPELINE_EIGHTH_ROOTS_H

#include <cstddef>

namespace velmora {

// In place over `count` values, a multiple of simd::kLanes: three
// correctly rounded square roots of each, the bits of std::sqrt taken
// three times on every processor.
void eighth_roots(float* values, size_t count);

}  // namespace velmora

#endif  // VELMORA_SRC_PIPELINE_EIGHTH_ROOTS_H
