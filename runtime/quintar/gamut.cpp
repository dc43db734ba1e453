/*
 * Builds linear RGB conversion matrices by way of XYZ from constant chromaticities. A conversion
 * code picks a source and a target set; the source's RGB to XYZ matrix is multiplied on the left
 * by the inverse of the target's. Narrowing to float comes after the inversion and product, and
 * each call derives its matrix afresh.
 */
#include "gamut.h"

#include "velmora/quintar.h"

namespace quintar {

namespace {

struct Chromaticities {
  double rx, ry, gx, gy, bx, by;
};

constexpr Chromaticities kBt709 = {0.640, 0.330, 0.300, 0.600, 0.150, 0.060};
constexpr Chromaticities kBt2020 = {0.708, 0.292, 0.170, 0.797, 0.131, 0.046};
constexpr Chromaticities kDisplayP3 = {0.680, 0.320, 0.265, 0.690, 0.150, 0.060};
constexpr double kD65x = 0.3127;
constexpr double kD65y = 0.3290;

Matrix3d multiply(const Matrix3d& a, const Matrix3d& b) {
  Matrix3d out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return out;
}

// Adjugate over determinant; the first row's cofactors serve both det and the first output column.
// The determinant must not be zero, so the primaries must not lie on one line.
Matrix3d inverse(const Matrix3d& a) {
  const auto& m = a.m;
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  Matrix3d out{};
  out.m[0][0] = c00 / det;
  out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  out.m[1][0] = c01 / det;
  out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  out.m[2][0] = c02 / det;
  out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return out;
}

// RGB to XYZ: the primaries' XYZ columns, each scaled so that RGB (1, 1, 1)
// lands on the white point with Y = 1.
Matrix3d rgb_to_xyz(const Chromaticities& c) {
  // Each column is a primary at Y = 1: BT.709 red gives about (1.939, 1, 0.091).
  const Matrix3d primaries = {{{c.rx / c.ry, c.gx / c.gy, c.bx / c.by},
                               {1.0, 1.0, 1.0},
                               {(1 - c.rx - c.ry) / c.ry, (1 - c.gx - c.gy) / c.gy,
                                (1 - c.bx - c.by) / c.by}}};
  const double white[3] = {kD65x / kD65y, 1.0, (1 - kD65x - kD65y) / kD65y};
  const Matrix3d inv = inverse(primaries);
  double scale[3];
  // Solves primaries * scale = white. The Y row is all ones, so scale[j] is also the luminance of
  // primary j.
  for (int i = 0; i < 3; ++i)
    scale[i] = inv.m[i][0] * white[0] + inv.m[i][1] * white[1] + inv.m[i][2] * white[2];
  Matrix3d out = primaries;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out.m[i][j] *= scale[j];
  return out;
}

// Both sides share the D65 white, so no chromatic adaptation is needed and (1, 1, 1) maps to
// itself up to rounding.
Matrix3d convert(const Chromaticities& from, const Chromaticities& to) {
  return multiply(inverse(rgb_to_xyz(to)), rgb_to_xyz(from));
}

}  // namespace

bool conversion_matrix(uint32_t code, Matrix3d* out) {
  switch (code) {
    case QUINTAR_CONV_BT709_TO_BT2020: *out = convert(kBt709, kBt2020); return true;
    case QUINTAR_CONV_BT2020_TO_BT709: *out = convert(kBt2020, kBt709); return true;
    case QUINTAR_CONV_P3D65_TO_BT2020: *out = convert(kDisplayP3, kBt2020); return true;
    case QUINTAR_CONV_BT2020_TO_P3D65: *out = convert(kBt2020, kDisplayP3); return true;
    // *out stays unwritten here, so callers must test the result first.
    default: return false;
  }
}

bool conversion_matrix_f(uint32_t code, Matrix3f* out) {
  Matrix3d d;
  if (!conversion_matrix(code, &d)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out->m[i][j] = static_cast<float>(d.m[i][j]);
  return true;
}

// The weights sum to 1 up to rounding, since white has Y = 1: about 0.2627, 0.6780 and 0.0593.
void bt2020_luma_weights(float out[3]) {
  const Matrix3d m = rgb_to_xyz(kBt2020);
  for (int j = 0; j < 3; ++j) out[j] = static_cast<float>(m.m[1][j]);
}

}  // namespace quintar
