// The accuracy grid.
//
// The display interpolates linear light between the lattice points, and the
// light of a PQ code grows like a steep power of the code, so across a wide
// cell the interpolated light comes out too bright. The custom grid shrinks
// its steps by 0.9 from each point to the next: dense near the peak, where
// the tone curve bends, but its first cells span hundreds of codes, and the
// dark and saturated colours (whose weaker channels lie in the first cells)
// come out far off. A uniform grid wins there and loses in the highlights.
//
// The accuracy grid keeps the custom grid's form, steps shrinking by a
// constant ratio towards the top, with a far milder ratio: the last step is
// 0.57 times the first at every N (the custom grid's is 0.21 at 17
// points), so the ratio is 0.57^(1 / (N - 2)), about 0.963 at 17 points.
// Measured on real frames, this keeps the highlights about as accurate as
// the custom grid (within a quarter, or one just noticeable difference) and
// takes most of the uniform grid's gain below. Placements after the frame's
// tone curve, its maxRGB distribution or a perceptual scale, and denser
// cells near black, all measured worse.
//
// Same points from 0 to the same top code as the custom grid; all in
// integers, so the same codes on every platform.
#include "pipeline/accurate_grid.h"

#include <cstdint>

namespace velmora {

namespace {
constexpr unsigned kMaxPoints = kMaxGridSize;
constexpr unsigned kFractionBits = 16;
constexpr uint64_t kOne = uint64_t{1} << kFractionBits;
// The step ratio by N, 0.57^(1 / (N - 2)) as a 16-bit binary fraction,
// rounded; entries below 3 points are not used.
constexpr uint64_t kStepRatio[kMaxPoints + 1] = {
    0,     0,     0,     37356, 49479, 54338, 56944, 58567, 59675,
    60479, 61089, 61568, 61954, 62271, 62537, 62763, 62957, 63126};
// The enhanced picture's rows span the whole PQ range, and there the
// shadows (which the display's interpolation lifts across wide dark cells)
// and the colours outside the gamut ask for the denser cells at the
// bottom: the steps grow toward the top, the last 1.9 times the first,
// ratio 1.9^(1 / (N - 2)). Measured on the picture fixtures through the
// enhanced steps at 100 to 1000 cd/m2: shadows lifted at most 1.114 times
// (1.17 on the accuracy grid over the same range, 1.16 uniform), hue
// above the peak within 9.7 degrees at the 95th percentile (4 on the
// accuracy grid, 7 uniform); a ratio of 2.2 lifts the shadows a little
// less (1.109) and turns the highlights' hue more (10.5 degrees), 3 gives
// 1.10 and 12.
constexpr uint64_t kRisingStepRatio[kMaxPoints + 1] = {0, 0, 0, 124518, 90335, 81170, 76943, 74513, 72935, 71829, 71011, 70381, 69880, 69474, 69137, 68853, 68611, 68401};

void place_row(unsigned int* row, unsigned n, const uint64_t* ratios) {
  const uint64_t top = row[n - 1];
  if (top < n - 1) return;
  // weight[i] = ratio + ratio^2 + ... + ratio^i, each power rounded from
  // the one before (as the custom grid's weights, in integers).
  uint64_t weight[kMaxPoints] = {};
  uint64_t power = kOne;
  for (unsigned i = 1; i < n; ++i) {
    power = (power * ratios[n] + kOne / 2) >> kFractionBits;
    weight[i] = weight[i - 1] + power;
  }
  const uint64_t last = weight[n - 1];
  unsigned int placed[kMaxPoints] = {};
  for (unsigned i = 1; i + 1 < n; ++i)  // rounded to the nearest code, halves upwards
    placed[i] = static_cast<unsigned int>((2 * weight[i] * top + last) / (2 * last));
  placed[n - 1] = static_cast<unsigned int>(top);
  // Distinct codes: each at least one above the one before, with room left
  // for the ones after (only small tops need it).
  for (unsigned i = 1; i + 1 < n; ++i) {
    if (placed[i] <= placed[i - 1]) placed[i] = placed[i - 1] + 1;
    const auto room = static_cast<unsigned int>(top - (n - 1 - i));
    if (placed[i] > room) placed[i] = room;
  }
  for (unsigned i = 0; i < n; ++i) row[i] = placed[i];
}

}  // namespace

void design_accurate_grid(unsigned int grid[][kMaxGridSize], unsigned n) {
  const unsigned count = n < kMaxPoints ? n : kMaxPoints;
  if (count < 3) return;
  for (unsigned r = 0; r < 3; ++r) place_row(grid[r], count, kStepRatio);
}

void design_rising_grid(unsigned int grid[][kMaxGridSize], unsigned n, unsigned int top) {
  const unsigned count = n < kMaxPoints ? n : kMaxPoints;
  if (count == 0) return;
  for (unsigned r = 0; r < 3; ++r) {
    grid[r][0] = 0;
    grid[r][count - 1] = top;
    if (count >= 3) place_row(grid[r], count, kRisingStepRatio);
  }
}

}  // namespace velmora
