/*
 * Turns a grid design, a profile of cell widths or of point density, into the LUT grid of one
 * frame. The three factories return closures that hold their own copy of the profile and build
 * codes when called with a frame, a point count and a top. Width profiles go through running sums,
 * density profiles through an inverted integral. grid_from_codes() then rounds the resulting
 * doubles onto a copy of the frame's grid.
 */
#include "grid_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora_cli {

DynamicGrid grid_from_codes(const FrameMapping& frame, const std::vector<double>& codes) {
  DynamicGrid grid = frame.lut.grid;
  const size_t n = frame.lut.display.grid_size;
  // The length alone tells the two layouts apart: 3 n codes are read as one row per channel,
  // otherwise all channels share the first n.
  const bool per_channel = codes.size() == 3 * n;
  const double top0 = frame.lut.grid.points[n - 1][0];
  for (size_t c = 0; c < 3; ++c) {
    const double* row = per_channel ? &codes[c * n] : codes.data();
    const double scale = top0 > 0 ? frame.lut.grid.points[n - 1][c] / top0 : 1.0;
    for (size_t i = 0; i + 1 < n; ++i) {
      auto v = static_cast<uint32_t>(std::lround(std::max(0.0, row[i] * scale)));
      // Codes that round to the same value are pushed up by one, so 0, 0.3, 0.4 become 0, 1, 2 and
      // no cell has zero width.
      if (i > 0 && v <= grid.points[i - 1][c]) v = grid.points[i - 1][c] + 1;
      grid.points[i][c] = v;
    }
    grid.points[n - 1][c] = frame.lut.grid.points[n - 1][c];
  }
  return grid;
}

std::vector<double> codes_from_widths(const std::vector<double>& widths, double top) {
  std::vector<double> sums(widths.size() + 1, 0.0);
  for (size_t i = 0; i < widths.size(); ++i) sums[i + 1] = sums[i] + widths[i];
  // Dividing by the total makes only the ratios of the widths matter: widths 1, 3 with top 400
  // give 0, 100, 400.
  for (double& s : sums) s = top * s / sums.back();
  return sums;
}

std::vector<double> equidistribute(const std::vector<double>& density, size_t n, double top) {
  const size_t s = density.size();
  std::vector<double> cum(s, 0.0);
  // Trapezoidal running integral of the density, inverted below.
  for (size_t i = 1; i < s; ++i) cum[i] = cum[i - 1] + 0.5 * (density[i] + density[i - 1]);
  std::vector<double> g(n);
  size_t j = 0;
  for (size_t k = 0; k < n; ++k) {
    const double want = cum[s - 1] * static_cast<double>(k) / static_cast<double>(n - 1);
    while (j + 2 < s && cum[j + 1] < want) ++j;
    const double span = cum[j + 1] - cum[j];
    const double t = span > 0 ? (want - cum[j]) / span : 0.0;
    // Density 1, 1, 3 with top 100 and n = 3 has cum 0, 1, 3; the middle point wants 1.5, so j =
    // 1, t = 0.25 and the code is 62.5.
    g[k] = top * (static_cast<double>(j) + t) / static_cast<double>(s - 1);
  }
  return g;
}

GridShape knotted_widths(std::vector<double> log_widths) {
  return [log_widths](const FrameMapping&, size_t n, double top) {
    const double last_knot = static_cast<double>(log_widths.size() - 1);
    std::vector<double> widths(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) {
      // Taken at the cell's middle, so u stays strictly between the first and last knot.
      const double u = (static_cast<double>(i) + 0.5) / static_cast<double>(n - 1) * last_knot;
      const size_t k = std::min(static_cast<size_t>(u), log_widths.size() - 2);
      const double t = u - static_cast<double>(k);
      widths[i] = std::exp(log_widths[k] * (1 - t) + log_widths[k + 1] * t);
    }
    return codes_from_widths(widths, top);
  };
}

GridShape absolute_density(std::vector<double> log_density) {
  return [log_density](const FrameMapping&, size_t n, double top) {
    const int samples = 1025;
    const double last_knot = static_cast<double>(log_density.size() - 1);
    std::vector<double> d(samples);
    for (int i = 0; i < samples; ++i) {
      const double u = top * i / (samples - 1) / kLargestGridCode * last_knot;
      // At u = last_knot the limit gives t = 1 in the last interval instead of reading past the
      // final knot.
      const size_t k = std::min(static_cast<size_t>(u), log_density.size() - 2);
      const double t = u - static_cast<double>(k);
      d[static_cast<size_t>(i)] = std::exp(log_density[k] * (1 - t) + log_density[k + 1] * t);
    }
    return equidistribute(d, n, top);
  };
}

GridShape per_channel(std::vector<double> log_widths) {
  return [log_widths](const FrameMapping& m, size_t n, double top) {
    std::vector<double> rows;
    for (size_t c = 0; c < 3; ++c) {
      const std::vector<double> part(log_widths.begin() + static_cast<long>(kShapeKnots * c),
                                     log_widths.begin() + static_cast<long>(kShapeKnots * (c + 1)));
      // Each row is normalised to the same top; grid_from_codes() rescales it to its channel.
      const std::vector<double> row = knotted_widths(part)(m, n, top);
      rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
  };
}

}  // namespace velmora_cli
