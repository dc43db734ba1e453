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

#include "velmora/luminance_units.h"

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
// The enhanced picture's rows span the whole PQ range (its curve rolls
// light off up to 10000 cd/m2, and metadata that understates the light
// must not leave the light above it to one cell). Over that range three
// errors of the display's interpolation pull the points three ways:
// - the shadows, lifted where a cell is wide in light (the light of a PQ
//   code is convex in it): they want narrow cells up to about 1 cd/m2;
// - the hue of the highlights' pale colours (the sky), turned by the
//   curvature of light within a cell, where two components lie at
//   different depths in it: they want narrow cells from about 50 to
//   2000 cd/m2, where the curve's knee and shoulder lie on every display
//   from 100 to 1000 cd/m2;
// - the saturation of dark colours outside the gamut, whose weak
//   components lie in the first cells: the first cell stays wide (below
//   0.03 cd/m2 no light shows) and the next three are narrow.
// Between 1 and 50 cd/m2 (the colours that fit, which keep their
// saturation through wider cells) and above 2000 cd/m2 (few pixels, all
// under the shoulder's flat end) the cells are wide. The knots are the
// 17-point grid found by a search over cell widths against those three
// figures on the picture fixtures at 100, 400 and 1000 cd/m2, with their
// own metadata and with a maxSCL of 0 or 85 cd/m2; smaller grids take
// equal shares of the same knots. Measured there at 17 points, through
// the LUT against the per-point steps (against the rising grid, whose
// steps grew 1.9 times from the first to the last): hue above the peak
// p95 at most 2.4 degrees above the steps' (6.1 to 8.2), shadows lifted
// at most 1.092 times (1.114), ToS-s07's bright and saturated colours at
// 1000 cd/m2 keeping 0.870 of their saturation where the steps keep 0.873
// (0.841). The price is the wide cells between 1 and 100 cd/m2: there the
// mean difference of the LUT from the steps is about twice the rising
// grid's (Delta E ITP 4.1 to 6.9 against 2.3 to 3.1), the colours that
// fit keep at least 0.963 of their saturation (0.977). Smooth families
// (steps growing or shrinking by a constant ratio, or widest in the
// middle) traded the shadows against the hue, and no member held both
// (ratio 1.9: 1.114 and 7.9 degrees; ratio 0.5: 1.22 and 3.9); a search
// that also held the mid-tones' difference down took it only 5 % lower
// while the three figures held.
constexpr unsigned kEnhancedKnotCount = 17;
constexpr unsigned int kEnhancedKnots[kEnhancedKnotCount] = {
    0, 238, 338, 481, 608, 851, 1193, 1640, 1960, 2270, 2500, 2730, 2960, 3160, 3365, 3570, 4095};
static_assert(kEnhancedKnots[kEnhancedKnotCount - 1] == kLargestGridCode, "the knots end at the PQ range's end");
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

void design_enhanced_grid_rows(unsigned int grid[][kMaxGridSize], unsigned n) {
  const unsigned count = n < kMaxPoints ? n : kMaxPoints;
  if (count == 0) return;
  const unsigned cells = kEnhancedKnotCount - 1;
  for (unsigned r = 0; r < 3; ++r) {
    if (count == 1) {
      grid[r][0] = kEnhancedKnots[cells];
      continue;
    }
    // Point i at knot position i (K - 1) / (n - 1), linear between knots,
    // rounded to the nearest code (halves upwards).
    for (unsigned i = 0; i < count; ++i) {
      const unsigned position = i * cells, span = count - 1;
      const unsigned knot = position / span, rest = position % span;
      if (rest == 0) {
        grid[r][i] = kEnhancedKnots[knot];
        continue;
      }
      const unsigned width = kEnhancedKnots[knot + 1] - kEnhancedKnots[knot];
      grid[r][i] = kEnhancedKnots[knot] + (2 * width * rest + span) / (2 * span);
    }
  }
}

}  // namespace velmora
