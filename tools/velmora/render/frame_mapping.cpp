/*
 * Maps a rectangle of a YCbCr picture to display light for one frame's metadata. FrameMapping
 * prepares what the frame needs once: parameters, LUT and plan. map_rows then decodes each row to
 * R'G'B' codes directly in the output buffer, and map_codes replaces them there with light, by the
 * LUT, the core module's steps or a plain conversion without tone mapping. The last two functions
 * serve to build a LUT for the same frame on another grid.
 */
#include "render/frame_mapping.h"

#include <algorithm>
#include <cmath>

#include "host/frame_modules.h"
#include "render/ycbcr_codes.h"
#include "velmora/luminance_units.h"

namespace velmora_cli {

namespace {

constexpr uint32_t kNormalisedLight = 1;

// Scratch planes of one thread, grown as needed.
struct Planes {
  std::vector<float> values[5];
  // A plane grows but never shrinks, so a pointer stays valid until a larger count is asked of the
  // same index. Growing one plane does not move the others.
  float* at(int i, size_t count) {
    if (values[i].size() < count) values[i].resize(count);
    return values[i].data();
  }
};

Planes& thread_planes() {
  thread_local Planes planes;
  return planes;
}

// The core module's PQ decoding (normalised light) at every 1/16 of a
// code, for the untone-mapped view, where a pixel need not take the
// module's own double-precision path.
constexpr int kStepsPerCode = 16;
const std::vector<float>& pq_light_table() {
  static const std::vector<float> table = [] {
    // The top code lands on index 4095 * 16, and interpolation also reads the entry after it,
    // hence 2 more than the product.
    std::vector<float> t(kLargestGridCode * kStepsPerCode + 2);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(i) / kStepsPerCode;
    float* plane = t.data();
    frame_modules().linearise(&plane, static_cast<uint32_t>(t.size()), 1, kLargestGridCode, kNormalisedLight);
    return t;
  }();
  return table;
}

float table_light(const std::vector<float>& table, float code) {
  // Code 100.53 gives 1608.48: entry 1608 plus 0.48 of the way to entry 1609.
  const float x = code * kStepsPerCode;  // 0 .. 4095 * 16 (codes are clamped)
  const auto at = static_cast<size_t>(x);
  const float f = x - static_cast<float>(at);
  return table[at] + (table[at + 1] - table[at]) * f;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order here, so params must
// be declared before plan, and lut before lookup.
FrameMapping::FrameMapping(const std::vector<uint8_t>& payload, const HDR10PlusParsedMetaData& record,
                           const Display& display)
    : params(host_params(display)),
      lut(generate_lut(payload, display)),
      lookup(lut),
      plan(velmora::plan_frame(frame_modules(), params, record, display.mode)),
      statistics(velmora::trusted_statistics_of(record)) {}

namespace {

}  // namespace

// Writes interleaved triples, with pixel x0 at rgb[0]. Chroma is indexed with the luma's width and
// row, so its planes must already be at full resolution.
void picture_codes(const Picture& p, int y, int x0, int x1, float* rgb) {
  const Range& range = p.full_range ? kFull : kLimited;
  const uint16_t* luma = &p.luma[static_cast<size_t>(y) * p.width];
  const uint16_t* cb = &p.cb[static_cast<size_t>(y) * p.width];
  const uint16_t* cr = &p.cr[static_cast<size_t>(y) * p.width];
  int x = x0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    // Only whole groups of eight take the vector path; of 1923 pixels, 1920 go there and the
    // scalar code below does the last 3. Without AVX2, x is still x0 and it does the whole row.
    const int count = (x1 - x0) / 8 * 8;
    codes_avx2(luma, cb, cr, range, x0, count, rgb);
    x = x0 + count;
  }
#endif
  codes_scalar(luma, cb, cr, range, x, x1, rgb + 3 * static_cast<size_t>(x - x0));
}

void map_codes(const FrameMapping& frame, Mapping mapping, float* rgb, size_t count) {
  if (mapping == Mapping::lut) {
    frame.lookup.apply_rgb(rgb, rgb, count);
    return;
  }
  Planes& scratch = thread_planes();
  // The other two mappings work on separate planes, so the triples are split here and joined again
  // at the end.
  float* planes[3] = {scratch.at(0, count), scratch.at(1, count), scratch.at(2, count)};
  for (size_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) planes[c][i] = rgb[3 * i + c];
  const velmora::FrameModules& modules = frame_modules();
  const auto n = static_cast<uint32_t>(count);
  if (mapping == Mapping::exact) {
    velmora::apply_frame_steps(modules, frame.params, frame.plan, planes, n, scratch.at(3, count),
                               scratch.at(4, count));
  } else {
    // The source's light shown as it is: what a display without tone
    // mapping clips.
    const std::vector<float>& table = pq_light_table();
    for (auto* plane : planes)
      for (size_t i = 0; i < count; ++i) plane[i] = table_light(table, plane[i]);
    // The gamut matrix needs linear light, so it follows the table. Clamping waits until after it,
    // as the conversion can push components out of range.
    modules.convert_gamut(planes, QUINTAR_CONV_BT2020_TO_P3D65, n);
    // Rescales from the PQ peak to the display's: at 1000 cd/m2 the factor is 10000 / 1000 = 10,
    // so 0.1 becomes 1.0 and brighter light clips.
    const float scale = velmora::kPqPeakCdM2 / frame.params.max_luminance;
    for (auto* plane : planes)
      for (size_t i = 0; i < count; ++i) plane[i] = unit_clamped(plane[i] * scale);
  }
  for (size_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) rgb[3 * i + c] = planes[c][i];
}

void map_rows(const Picture& picture, const FrameMapping& frame, Mapping mapping, int y0, int y1, int x0, int x1,
              float* light) {
  for (int y = y0; y < y1; ++y) {
    // The offset counts from the picture's origin, not from y0 and x0, so `light` must be laid out
    // for the whole picture. Pixels outside the rectangle are left untouched.
    float* row = light + 3 * (static_cast<size_t>(y) * picture.width + x0);
    picture_codes(picture, y, x0, x1, row);
    map_codes(frame, mapping, row, static_cast<size_t>(x1 - x0));
  }
}

// Keeps the frame's parameters and plan and takes the lattice anew at the given grid's points, so
// the result differs from the frame's own LUT by where it samples.
Lut lut_through_steps(const FrameMapping& frame, const DynamicGrid& grid) {
  Lut lut;
  lut.display = frame.lut.display;
  lut.grid = grid;
  take_lattice_through_steps(frame.params, frame.plan, &lut);
  return lut;
}

DynamicGrid uniform_grid(const Lut& lut) {
  DynamicGrid grid = lut.grid;
  const size_t n = lut.display.grid_size;
  for (int c = 0; c < 3; ++c) {
    const double top = lut.grid.points[n - 1][c];
    // Each channel keeps its own top point and spreads the rest evenly below it: with 17 points
    // and a top of 4095, point 8 is 2047.5, rounded to 2048. The grid needs at least 2 points, or
    // the divisor is 0.
    for (size_t i = 0; i < n; ++i)
      grid.points[i][c] = static_cast<uint32_t>(std::lround(top * static_cast<double>(i) / static_cast<double>(n - 1)));
  }
  return grid;
}

}  // namespace velmora_cli
