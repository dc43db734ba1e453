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
#include <cstring>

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
// must not leave the light above it to one cell). Over that range four
// errors of the display's interpolation pull the points apart:
// - the shadows, lifted where a cell is wide in light (the light of a PQ
//   code is convex in it): they want narrow cells up to about 1 cd/m2;
// - the hue of the highlights' pale colours (the sky), turned by the
//   curvature of light within a cell, where two components lie at
//   different depths in it: they want narrow cells around the curve's
//   knee and shoulder, which move with the display's peak;
// - the saturation of dark colours outside the gamut, whose weak
//   components lie in the first cells: the first cell stays wide (below
//   0.03 cd/m2 no light shows) and the next three are narrow;
// - the mid-tones (1 to 100 cd/m2) and the light just under the shoulder's
//   end, which the per-point steps show nearly unchanged and a wide cell
//   bends (faint contours; the sky short of the display's peak).
// Where the knee and shoulder lie depends on the display, so one table
// for every display pays in the mid-tones or at the top wherever it was
// not placed. The knots are searched tables at 100, 400 and 1000 cd/m2:
// 17-point grids found by a search over cell widths on the picture
// fixtures, with their own metadata, a maxSCL of 0 and metadata measured
// from the pictures, holding first the hue (p95 through the LUT within 3
// degrees of the steps', above the peak and outside Display P3) and the
// shadows (lifted at most 1.10 times), then the bright colours'
// saturation, then the display's peak used, and last lowering the
// mid-tones' difference from the steps. Between two tables each knot is
// interpolated on the logarithm of the display's peak; below the first
// table and above the last the end table holds. Smaller grids take equal
// shares of the knots. Measured there at 17 points, against the single
// table searched over all three displays at once (in brackets): mean
// Delta E ITP of the LUT against the steps between 1 and 100 cd/m2 2.2 to
// 5.4 (4.3 to 6.4); hue p95 at most 2.7 degrees above the steps' at the
// three displays and at 50, 150, 200, 280, 600 and 800 cd/m2 beside and
// between them, 3.0 at 2000 (4.1); shadows at most 1.097 from 100 to 2000 cd/m2 (1.101
// at 50); ToS-s07's bright saturated colours at 1000 cd/m2 keeping 0.871
// (0.870, the steps 0.873), at 400 cd/m2 0.875 (0.888, the steps
// 0.894); with measured metadata the peak used at 1000 cd/m2 0.986 and
// 0.982 (0.974 and 0.966, the steps 0.990 and 0.985), 0.990 and 0.985
// with the evaluation knot below.
constexpr unsigned kEnhancedKnotCount = 17;
// The display interpolates the top cell's light linearly in the code, and
// the shoulder's end is concave there, so across a wide top cell the light
// comes out under the steps': on a 1000 cd/m2 display a sky of 7400 cd/m2
// (code 3965, in the cell from 3844 to 4095) fell to 0.986 of the peak
// where the steps give 0.990. The point under the top is therefore given
// the steps' value a little higher up its cell than its own code (the
// display is still told its own code): the evaluation knot. At 1000 cd/m2
// 56 codes up (3900) brings the sky to the steps' 0.990 and keeps the hue
// and the bright colours' saturation; at 100 and 400 cd/m2, whose top
// cells span 600 codes and more, any lift turned the highlights' hue
// (p95 up to 0.8 degrees further from the steps') and doubled the pixels
// at the peak, so there it is the knot's own code.
constexpr unsigned kLiftedKnot = kEnhancedKnotCount - 2;
struct EnhancedKnots {
  float display_peak;  // cd/m2, where the table was searched
  unsigned int knots[kEnhancedKnotCount];
  unsigned int evaluation_knot;  // where the steps are taken for knot kLiftedKnot
};
constexpr unsigned kEnhancedTableCount = 3;
constexpr EnhancedKnots kEnhancedKnots[kEnhancedTableCount] = {
    {100.0f, {0, 258, 415, 580, 757, 938, 1227, 1503, 1773, 2035, 2284, 2503, 2723, 2969, 3165, 3450, 4095}, 3450},
    {400.0f, {0, 256, 423, 633, 858, 1104, 1358, 1632, 1935, 2212, 2510, 2743, 2961, 3152, 3346, 3596, 4095}, 3596},
    {1000.0f, {0, 235, 336, 480, 641, 880, 1146, 1465, 1780, 2182, 2650, 2964, 3164, 3362, 3591, 3844, 4095}, 3900},
};
constexpr bool knots_are_rows() {
  for (const EnhancedKnots& t : kEnhancedKnots) {
    if (t.knots[0] != 0 || t.knots[kEnhancedKnotCount - 1] != kLargestGridCode) return false;
    for (unsigned i = 1; i < kEnhancedKnotCount; ++i)
      if (t.knots[i] <= t.knots[i - 1]) return false;
    if (t.evaluation_knot < t.knots[kLiftedKnot] || t.evaluation_knot >= t.knots[kLiftedKnot + 1]) return false;
  }
  for (unsigned k = 1; k < kEnhancedTableCount; ++k)
    if (!(kEnhancedKnots[k].display_peak > kEnhancedKnots[k - 1].display_peak)) return false;
  return true;
}
static_assert(knots_are_rows(), "each table runs from 0 to the PQ range's end, strictly rising, its evaluation knot in its cell; peaks rising");

// The logarithm of a positive float on an integer scale: its bits read as
// an integer rise by 2^23 an octave, linearly within the octave, and
// continuously across octaves (the exponent's step meets the mantissa's
// end). Exact, and the same on every platform; no libm.
uint64_t log_scale(float x) {
  uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The 17 knots for a display of peak `display_peak` cd/m2: the end tables
// beyond the ends (the first for a peak that is no number), between
// two tables each knot at its weight on log_scale, rounded to the nearest
// code (halves upwards).
void enhanced_knots(float display_peak, bool evaluation, unsigned int knots[kEnhancedKnotCount]) {
  const auto knot_of = [evaluation](const EnhancedKnots& t, unsigned i) {
    return evaluation && i == kLiftedKnot ? t.evaluation_knot : t.knots[i];
  };
  const EnhancedKnots& first = kEnhancedKnots[0];
  const EnhancedKnots& last = kEnhancedKnots[kEnhancedTableCount - 1];
  const EnhancedKnots* table = nullptr;
  if (!(display_peak > first.display_peak))
    table = &first;
  else if (!(display_peak < last.display_peak))
    table = &last;
  if (table != nullptr) {
    for (unsigned i = 0; i < kEnhancedKnotCount; ++i) knots[i] = knot_of(*table, i);
    return;
  }
  unsigned k = 1;
  while (!(display_peak <= kEnhancedKnots[k].display_peak)) ++k;
  const EnhancedKnots& low = kEnhancedKnots[k - 1];
  const EnhancedKnots& high = kEnhancedKnots[k];
  const uint64_t from = log_scale(low.display_peak);
  const uint64_t span = log_scale(high.display_peak) - from, at = log_scale(display_peak) - from;
  for (unsigned i = 0; i < kEnhancedKnotCount; ++i) {
    const uint64_t mixed = uint64_t{knot_of(low, i)} * (span - at) + uint64_t{knot_of(high, i)} * at;
    knots[i] = static_cast<unsigned int>((2 * mixed + span) / (2 * span));
  }
}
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

namespace {
void place_enhanced_rows(unsigned int grid[][kMaxGridSize], unsigned n, float display_peak, bool evaluation) {
  const unsigned count = n < kMaxPoints ? n : kMaxPoints;
  if (count == 0) return;
  const unsigned cells = kEnhancedKnotCount - 1;
  unsigned int knots[kEnhancedKnotCount];
  enhanced_knots(display_peak, evaluation, knots);
  for (unsigned r = 0; r < 3; ++r) {
    if (count == 1) {
      grid[r][0] = knots[cells];
      continue;
    }
    // Point i at knot position i (K - 1) / (n - 1), linear between knots,
    // rounded to the nearest code (halves upwards).
    for (unsigned i = 0; i < count; ++i) {
      const unsigned position = i * cells, span = count - 1;
      const unsigned knot = position / span, rest = position % span;
      if (rest == 0) {
        grid[r][i] = knots[knot];
        continue;
      }
      const unsigned width = knots[knot + 1] - knots[knot];
      grid[r][i] = knots[knot] + (2 * width * rest + span) / (2 * span);
    }
  }
}
}  // namespace

void design_enhanced_grid_rows(unsigned int grid[][kMaxGridSize], unsigned n, float display_peak) {
  place_enhanced_rows(grid, n, display_peak, false);
}

void design_enhanced_evaluation_rows(unsigned int grid[][kMaxGridSize], unsigned n, float display_peak) {
  place_enhanced_rows(grid, n, display_peak, true);
}

}  // namespace velmora
