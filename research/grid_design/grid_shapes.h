// Candidate LUT grids for the grid design measurements: a design gives a
// frame's N codes in double precision, channel 0's scale, from 0 to its
// last code; they are rounded onto the frame's grid here.
#ifndef VELMORA_BENCH_GRID_DESIGN_GRID_SHAPES_H
#define VELMORA_BENCH_GRID_DESIGN_GRID_SHAPES_H

#include <cstddef>
#include <functional>
#include <vector>

#include "render/frame_mapping.h"

namespace velmora_cli {

// N codes from 0 to `top` (channel 0's last code), or 3 N codes, one row
// per channel, when the design places the channels apart.
using GridShape = std::function<std::vector<double>(const FrameMapping& frame, size_t n, double top)>;

// The codes rounded to whole codes, each channel's row scaled to its own
// last code, which is kept; strictly increasing.
DynamicGrid grid_from_codes(const FrameMapping& frame, const std::vector<double>& codes);

// Codes at the running sums of `widths` (N - 1 cells), ending at `top`.
std::vector<double> codes_from_widths(const std::vector<double>& widths, double top);

// N codes at equal shares of `density`, sampled evenly over [0, top].
std::vector<double> equidistribute(const std::vector<double>& density, size_t n, double top);

// Cell widths exp(log width), the log width taken piecewise linearly
// between `log_widths` spread evenly over the cells, so one profile
// serves any N.
GridShape knotted_widths(std::vector<double> log_widths);

// The knots of a searched profile.
constexpr size_t kShapeKnots = 16;

// knotted_widths() per channel: 3 x kShapeKnots log widths, R, G, B.
GridShape per_channel(std::vector<double> log_widths);

// Points at equal shares, from 0 to the frame's top, of a density given
// as log densities at knots spread evenly over the whole 12-bit code
// range (so the density sits at the same codes in every frame).
GridShape absolute_density(std::vector<double> log_density);

}  // namespace velmora_cli

#endif  // VELMORA_BENCH_GRID_DESIGN_GRID_SHAPES_H
