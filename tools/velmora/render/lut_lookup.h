// Applying a library LUT to pixels: tetrahedral interpolation on its
// non-uniform per-channel grid.
#ifndef VELMORA_TOOLS_RENDER_LUT_LOOKUP_H
#define VELMORA_TOOLS_RENDER_LUT_LOOKUP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/lut_generation.h"
#include "velmora/luminance_units.h"

namespace velmora_cli {

// The positions of the grid's 12-bit code scale: 0 to this.
constexpr int kLargestGridCode = static_cast<int>(velmora::kLargestGridCode);

// Tetrahedral interpolation of a library LUT (DynamicGrid codes per channel,
// planes red fastest) on its non-uniform grid. Each axis has a table from
// whole code to the cell that holds it, so finding a pixel's cell costs one
// load per channel, not a search.
class LutLookup {
 public:
  explicit LutLookup(const Lut& lut);

  // r, g, b: positions on the grid's 12-bit code scale, 0 to 4095; below
  // the grid's first code (0 in the library's grids) counts as that code,
  // above its last code as that code, NaN as the first code. out: the three
  // plane values there.
  void apply(float r, float g, float b, float out[3]) const;

  // `count` pixels of interleaved R, G, B positions (as for apply()) into
  // interleaved plane values; `in` and `out` may be the same buffer. Eight
  // pixels at a time where the processor has AVX2, with apply()'s
  // arithmetic in the same order, so the same bits.
  void apply_rgb(const float* in, float* out, size_t count) const;

  size_t grid_size() const { return n_; }

 private:
  // One axis: for every whole code the cell [lo, hi] holding it, and per
  // cell its lower code, upper code and 1 / (hi - lo) (0 for an empty cell).
  struct Axis {
    // kLargestGridCode + 1 entries, then 3 of padding so that four bytes
    // can be read at any code. Bytes keep the three tables in the L1 cache.
    std::vector<uint8_t> cell_of_code;
    float lo[16] = {};
    float hi[16] = {};
    float inverse_width[16] = {};
    float bottom = 0.0f;  // the grid's first code
    float top = 0.0f;     // the grid's last code
    uint32_t stride = 0;  // lattice points between neighbours on this axis
  };

  // The cell's first lattice index on the axis times its stride, and the
  // position's fraction of the cell, 0 to 1 (exactly 1 at the cell's top).
  static void locate(const Axis& axis, float x, uint32_t* offset, float* fraction);
  // x86-64 only; `count` a multiple of 8.
  void apply_rgb_avx2(const float* in, float* out, size_t count) const;

  size_t n_;
  Axis axes_[3];
  // Lattice point i at values_[4 i .. 4 i + 2]: the three planes together,
  // so a corner is one cache line at most.
  std::vector<float> values_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_LUT_LOOKUP_H
