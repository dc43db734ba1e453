#include "render/lut_lookup.h"


#include <stdexcept>

namespace velmora_cli {

LutLookup::LutLookup(const Lut& lut) : n_(lut.display.grid_size) {
  if (n_ < 2 || n_ > 17) throw std::invalid_argument("a LUT to look up needs 2 to 17 points per axis");
  const size_t points = n_ * n_ * n_;
  for (const auto& plane : lut.planes)
    if (plane.size() != points) throw std::invalid_argument("a LUT plane does not hold N^3 values");
  const uint32_t strides[3] = {1, static_cast<uint32_t>(n_), static_cast<uint32_t>(n_ * n_)};
  for (int c = 0; c < 3; ++c) {
    Axis& axis = axes_[c];
    axis.stride = strides[c];
    axis.bottom = static_cast<float>(lut.grid.points[0][c]);
    axis.top = static_cast<float>(lut.grid.points[n_ - 1][c]);
    for (size_t i = 0; i + 1 < n_; ++i) {
      const uint32_t lo = lut.grid.points[i][c];
      const uint32_t hi = lut.grid.points[i + 1][c];
      if (hi < lo || hi > kLargestGridCode) throw std::invalid_argument("a LUT grid whose codes do not rise");
      axis.lo[i] = static_cast<float>(lo);
      axis.hi[i] = static_cast<float>(hi);
      axis.inverse_width[i] = hi > lo ? 1.0f / static_cast<float>(hi - lo) : 0.0f;
    }
    // The last cell whose lower code is at or below the code; codes past
    // the grid's top are clamped to it before the table is read.
    axis.cell_of_code.assign(kLargestGridCode + 1 + 3, 0);
    size_t cell = 0;
    for (int code = 0; code <= kLargestGridCode; ++code) {
      while (cell + 2 < n_ && static_cast<int>(lut.grid.points[cell + 1][c]) <= code) ++cell;
      axis.cell_of_code[code] = static_cast<uint8_t>(cell);
    }
  }
  values_.assign(points * 4, 0.0f);
  for (size_t i = 0; i < points; ++i)
    for (int c = 0; c < 3; ++c) values_[4 * i + c] = lut.planes[c][i];
}

namespace {
// Puts the larger fraction (and its stride) first.
inline void order_pair(float* a, uint32_t* sa, float* b, uint32_t* sb) {
  const bool swap = *b > *a;
  const float fa = *a, fb = *b;
  const uint32_t ta = *sa, tb = *sb;
  *a = swap ? fb : fa;
  *b = swap ? fa : fb;
  *sa = swap ? tb : ta;
  *sb = swap ? ta : tb;
}
}  // namespace

inline void LutLookup::locate(const Axis& axis, float x, uint32_t* offset, float* fraction) {
  // Written so that NaN lands on the bottom.
  if (!(x > axis.bottom)) x = axis.bottom;
  if (x > axis.top) x = axis.top;
  const unsigned cell = axis.cell_of_code[static_cast<unsigned>(x)];
  *offset = cell * axis.stride;
  // At the cell's top the fraction is 1 exactly, where x * (1 / width)
  // could fall one step short.
  *fraction = x >= axis.hi[cell] ? 1.0f : (x - axis.lo[cell]) * axis.inverse_width[cell];
}

void LutLookup::apply(float r, float g, float b, float out[3]) const {
  uint32_t offset_r, offset_g, offset_b;
  float fr, fg, fb;
  locate(axes_[0], r, &offset_r, &fr);
  locate(axes_[1], g, &offset_g, &fg);
  locate(axes_[2], b, &offset_b, &fb);
  const uint32_t sr = axes_[0].stride, sg = axes_[1].stride, sb = axes_[2].stride;

  // The cell splits into six tetrahedra along its diagonal; the order of the
  // three fractions picks the one holding the point and the path of corners
  // from (0,0,0) to (1,1,1) through it: along the axis of the largest
  // fraction first, then the middle one. A sorting network without
  // branches finds the order (which way a tie goes changes no value: its
  // corner's weight is 0). The weights are differences of fractions, so a
  // corner's value comes back exactly.
  float f1 = fr, f2 = fg, f3 = fb;
  uint32_t s1 = sr, s2 = sg, s3 = sb;
  order_pair(&f1, &s1, &f2, &s2);
  order_pair(&f2, &s2, &f3, &s3);
  order_pair(&f1, &s1, &f2, &s2);
  const uint32_t step1 = s1, step2 = s1 + s2;
  const float* c0 = &values_[4 * static_cast<size_t>(offset_r + offset_g + offset_b)];
  const float* c1 = c0 + 4 * step1;
  const float* c2 = c0 + 4 * step2;
  const float* c3 = c0 + 4 * (sr + sg + sb);
  const float w0 = 1.0f - f1, w1 = f1 - f2, w2 = f2 - f3, w3 = f3;
  for (int c = 0; c < 3; ++c) out[c] = w0 * c0[c] + w1 * c1[c] + w2 * c2[c] + w3 * c3[c];
}

void LutLookup::apply_rgb(const float* in, float* out, size_t count) const {
  size_t done = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    done = count / 8 * 8;
    apply_rgb_avx2(in, out, done);
  }
#endif
  for (size_t i = done; i < count; ++i) {
    float result[3];
    apply(in[3 * i], in[3 * i + 1], in[3 * i + 2], result);
    out[3 * i] = result[0];
    out[3 * i + 1] = result[1];
    out[3 * i + 2] = result[2];
  }
}


}  // namespace velmora_cli
