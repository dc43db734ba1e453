// Linear-light RGB to RGB matrices, derived in double precision from the
// primaries' chromaticities and the D65 white point, rounded once to float.
#ifndef QUINTAR_GAMUT_H
#define QUINTAR_GAMUT_H

#include <cstdint>

namespace quintar {

struct Matrix3d {
  double m[3][3];
};
struct Matrix3f {
  float m[3][3];
};

// The double-precision matrix of a conversion code, or false for an unknown
// code (identity included: it needs no matrix).
bool conversion_matrix(uint32_t code, Matrix3d* out);

// The same matrix rounded to float, as applied to the planes.
bool conversion_matrix_f(uint32_t code, Matrix3f* out);

// BT.2020 luminance weights (the Y row of its RGB to XYZ matrix), in float.
void bt2020_luma_weights(float out[3]);

}  // namespace quintar

#endif  // QUINTAR_GAMUT_H
