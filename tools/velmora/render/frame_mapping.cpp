#include "render/frame_mapping.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "host/frame_modules.h"
#include "velmora/luminance_units.h"

namespace velmora_cli {

namespace {

// BT.2020 luma weights of red and blue, and what the non-constant-luminance
// matrix derives from them.
constexpr float kKr = 0.2627f, kKb = 0.0593f, kKg = 1.0f - kKr - kKb;
constexpr float kCrToR = 2.0f * (1.0f - kKr);
constexpr float kCbToB = 2.0f * (1.0f - kKb);
constexpr float kCbToG = 2.0f * kKb * (1.0f - kKb) / kKg;
constexpr float kCrToG = 2.0f * kKr * (1.0f - kKr) / kKg;

constexpr float kLargestCode = static_cast<float>(kLargestGridCode);
constexpr uint32_t kNormalisedLight = 1;

// 10-bit sample offsets and spans of the two ranges.
struct Range {
  float luma_offset, luma_span, chroma_span;
};
constexpr Range kLimited{64.0f, 876.0f, 896.0f};
constexpr Range kFull{0.0f, 1023.0f, 1023.0f};
constexpr float kChromaZero = 512.0f;

float unit_clamped(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Scratch planes of one thread, grown as needed.
struct Planes {
  std::vector<float> values[5];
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
    std::vector<float> t(kLargestGridCode * kStepsPerCode + 2);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(i) / kStepsPerCode;
    float* plane = t.data();
    frame_modules().linearise(&plane, static_cast<uint32_t>(t.size()), 1, kLargestGridCode, kNormalisedLight);
    return t;
  }();
  return table;
}

float table_light(const std::vector<float>& table, float code) {
  const float x = code * kStepsPerCode;  // 0 .. 4095 * 16 (codes are clamped)
  const auto at = static_cast<size_t>(x);
  const float f = x - static_cast<float>(at);
  return table[at] + (table[at + 1] - table[at]) * f;
}

}  // namespace

FrameMapping::FrameMapping(const std::vector<uint8_t>& payload, const HDR10PlusParsedMetaData& record,
                           const Display& display)
    : params(host_params(display)),
      lut(generate_lut(payload, display)),
      lookup(lut),
      plan(velmora::plan_frame(frame_modules(), params, record)) {}

namespace {

// The row's pixels [x0, x1), one chroma sample's share of R', G' and B'
// taken once for the two pixels that use it.
void codes_scalar(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr, const Range& range, int x0, int x1,
                  float* rgb) {
  const float luma_scale = 1.0f / range.luma_span, chroma_scale = 1.0f / range.chroma_span;
  for (int x = x0; x < x1;) {
    const int j = x / 2;
    const float Cb = (static_cast<float>(cb[j]) - kChromaZero) * chroma_scale;
    const float Cr = (static_cast<float>(cr[j]) - kChromaZero) * chroma_scale;
    const float dr = kCrToR * Cr, dg = -kCbToG * Cb - kCrToG * Cr, db = kCbToB * Cb;
    const int end = std::min(2 * j + 2, x1);
    for (; x < end; ++x) {
      const float Y = (static_cast<float>(luma[x]) - range.luma_offset) * luma_scale;
      float* out = rgb + 3 * static_cast<size_t>(x - x0);
      out[0] = unit_clamped(Y + dr) * kLargestCode;
      out[1] = unit_clamped(Y + dg) * kLargestCode;
      out[2] = unit_clamped(Y + db) * kLargestCode;
    }
  }
}

#if defined(__x86_64__)
// Eight 10-bit samples as floats.
__attribute__((target("avx2"))) inline __m256 to_float(const uint16_t* v) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))));
}

// codes_scalar() sixteen pixels at a time from an even x0, `count` a
// multiple of 16, with the same operations in the same order.
__attribute__((target("avx2"))) void codes_avx2(const uint16_t* luma, const uint16_t* cb, const uint16_t* cr,
                                                const Range& range, int x0, int count, float* rgb) {
  const __m256 luma_scale = _mm256_set1_ps(1.0f / range.luma_span);
  const __m256 chroma_scale = _mm256_set1_ps(1.0f / range.chroma_span);
  const __m256 luma_offset = _mm256_set1_ps(range.luma_offset), chroma_zero = _mm256_set1_ps(kChromaZero);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), top = _mm256_set1_ps(kLargestCode);
  const __m256i first_half = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i second_half = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  alignas(32) float lanes[3][16];
  for (int i = 0; i < count; i += 16) {
    const int x = x0 + i, j = x / 2;
    const __m256 Cb = _mm256_mul_ps(_mm256_sub_ps(to_float(cb + j), chroma_zero), chroma_scale);
    const __m256 Cr = _mm256_mul_ps(_mm256_sub_ps(to_float(cr + j), chroma_zero), chroma_scale);
    const __m256 d[3] = {
        _mm256_mul_ps(_mm256_set1_ps(kCrToR), Cr),
        _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(-kCbToG), Cb), _mm256_mul_ps(_mm256_set1_ps(kCrToG), Cr)),
        _mm256_mul_ps(_mm256_set1_ps(kCbToB), Cb)};
    for (int half = 0; half < 2; ++half) {
      const __m256 Y = _mm256_mul_ps(_mm256_sub_ps(to_float(luma + x + 8 * half), luma_offset), luma_scale);
      const __m256i spread = half == 0 ? first_half : second_half;
      for (int c = 0; c < 3; ++c) {
        // unit_clamped(): below 0 to 0, above 1 to 1.
        __m256 v = _mm256_add_ps(Y, _mm256_permutevar8x32_ps(d[c], spread));
        v = _mm256_min_ps(_mm256_max_ps(v, zero), one);
        _mm256_store_ps(lanes[c] + 8 * half, _mm256_mul_ps(v, top));
      }
    }
    float* out = rgb + 3 * static_cast<size_t>(i);
    for (int k = 0; k < 16; ++k) {
      out[3 * k] = lanes[0][k];
      out[3 * k + 1] = lanes[1][k];
      out[3 * k + 2] = lanes[2][k];
    }
  }
}
#endif

}  // namespace

void picture_codes(const Picture& p, int y, int x0, int x1, float* rgb) {
  const Range& range = p.full_range ? kFull : kLimited;
  const uint16_t* luma = &p.luma[static_cast<size_t>(y) * p.width];
  const size_t chroma_row = static_cast<size_t>(y / 2) * p.chroma_width();
  const uint16_t* cb = &p.cb[chroma_row];
  const uint16_t* cr = &p.cr[chroma_row];
  int x = x0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    const int start = std::min(x0 + (x0 & 1), x1);  // the vector steps start on a pixel pair
    codes_scalar(luma, cb, cr, range, x0, start, rgb);
    const int count = (x1 - start) / 16 * 16;
    codes_avx2(luma, cb, cr, range, start, count, rgb + 3 * static_cast<size_t>(start - x0));
    x = start + count;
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
    modules.convert_gamut(planes, QUINTAR_CONV_BT2020_TO_P3D65, n);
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
    float* row = light + 3 * (static_cast<size_t>(y) * picture.width + x0);
    picture_codes(picture, y, x0, x1, row);
    map_codes(frame, mapping, row, static_cast<size_t>(x1 - x0));
  }
}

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
    for (size_t i = 0; i < n; ++i)
      grid.points[i][c] = static_cast<uint32_t>(std::lround(top * static_cast<double>(i) / static_cast<double>(n - 1)));
  }
  return grid;
}

}  // namespace velmora_cli
