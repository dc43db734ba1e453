// The LUT's per-channel grid on the 12-bit PQ code scale.
//
// The grid runs from code 0 to the PQ code of the frame's peak. Its steps
// shrink by a factor 0.9 from one point to the next, so the lattice is
// densest near the peak, where the tone curve bends most; a minimum step of
// 16 codes takes over when the peak code is small.
#include "pipeline/custom_grid_design.h"

#include "pipeline/float_conversions.h"
#include "velmora/luminance_units.h"

namespace {
constexpr unsigned kMaxPoints = velmora::kMaxGridSize;
constexpr float kSpacingRatio = 0.9f;
constexpr uint32_t kMinimumStep = 16;
}  // namespace

namespace velmora {

void design_custom_grid_rows(ForwardPqFn forward_pq, unsigned int grid[][kMaxGridSize], unsigned char n, float peak,
                             float r, float g, float b) {
  // The frame's maxima are converted with the peak; only the peak is used.
  float values[4] = {peak, r, g, b};
  float* plane = values;
  forward_pq(&plane, 4, 1, 1, velmora::kLargestGridCode);
  const float peak_code = values[0];

  // Rows hold 17 entries: more points are cut to 17.
  const unsigned count = n < kMaxPoints ? n : kMaxPoints;
  float w[kMaxPoints] = {};
  if (count >= 2) {
    // w[i] = 0.9 + 0.81 + ... + 0.9^i, each power from the one before.
    float power = 1.0f;
    float sum = 0.0f;
    for (unsigned i = 1; i < count; ++i) {
      power = power * kSpacingRatio;
      sum = sum + power;
      w[i] = sum;
    }
  }
  if (count == 0) return;
  // Normalised so the last weight is 1. With one point this is 0 / 0, which
  // the conversion below turns into entry 0.
  const float last = w[count - 1];
  for (unsigned i = 0; i < count; ++i) w[i] = w[i] / last;

  // The peak code rounded to a whole code, halves upwards.
  const float whole_peak =
      static_cast<float>(static_cast<uint32_t>(velmora::truncate_to_i32(peak_code + 0.5f)));

  for (unsigned row = 0; row < 3; ++row) {
    for (unsigned i = 0; i < count; ++i) {
      uint32_t v = velmora::truncate_to_u32(w[i] * whole_peak);
      if (i >= 1) {
        const uint32_t floor = grid[row][i - 1] + kMinimumStep;
        if (v < floor) v = floor;
        if (v > velmora::kLargestGridCode) v = velmora::kLargestGridCode;
      }
      grid[row][i] = v;
    }
  }
}

}  // namespace velmora
