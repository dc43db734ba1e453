// libquintar.so: the colour core that libvelmora drives at run time.
//
// Loaded by name ("quintar") when libvelmora is loaded; every operation is
// exported unmangled. Planes are passed as a pointer to plane pointers (a
// LutPlanes). Linear light is normalised so that 1.0 is 10000 cd/m2 unless
// stated otherwise; PQ code values are on the 0..max_code scale.
//
// All arithmetic is fixed: transfer functions are evaluated in double
// precision with the module's own exp/log (no libm) and rounded to float
// once; matrices are applied in float, in a fixed order, without fused
// multiply-adds. Results are therefore the same bits on every architecture.
// Every operation returns 0, except where stated.
#ifndef VELMORA_QUINTAR_H
#define VELMORA_QUINTAR_H

#include <cstdint>

#include "velmora/grid_limit.h"

#define QUINTAR_VERSION_MAJOR 2148
#define QUINTAR_VERSION_MINOR 0

// Lattice orders of input_gen().
#define QUINTAR_ORDER_BLUE_FASTEST 0u
#define QUINTAR_ORDER_RED_FASTEST 1u

// Gamut conversion codes of rgb2rgb_conv(); linear light in and out.
#define QUINTAR_CONV_IDENTITY 0u           // planes unchanged
#define QUINTAR_CONV_BT709_TO_BT2020 1u
#define QUINTAR_CONV_BT2020_TO_BT709 2u
#define QUINTAR_CONV_P3D65_TO_BT2020 3u
#define QUINTAR_CONV_BT2020_TO_P3D65 7u    // what libvelmora asks for

extern "C" {

// Fills planes[0..2] with the n^3 lattice points whose per-channel
// coordinates are grid[0][i] (R), grid[1][i] (G), grid[2][i] (B), i < n, as
// float code values. order QUINTAR_ORDER_RED_FASTEST: point
// r + n*g + n*n*b holds (grid[0][r], grid[1][g], grid[2][b]), the order of
// common 3D LUT files; QUINTAR_ORDER_BLUE_FASTEST: point b + n*g + n*n*r.
// Other orders, or n above 17, write nothing and return -22.
int32_t input_gen(const uint32_t grid[][velmora::kMaxGridSize], float** planes, uint32_t n,
                  uint32_t order);

// SMPTE ST 2084 EOTF, in place over `num_planes` planes of `count` values:
// code / max_code (clamped to [0, 1]; NaN counts as 0) to linear light,
// normalised (1.0 = 10000 cd/m2) when `normalised` is non-zero, else in
// cd/m2. max_code 0 returns -22 and writes nothing.
int32_t st2084_inverse_tf_plus(float** planes, uint32_t count, uint32_t num_planes,
                               uint32_t max_code, uint32_t normalised);

// Inverse of the EOTF, in place: linear light (normalised when
// `normalised_input` is non-zero, else cd/m2; clamped to [0, 1] of 10000
// cd/m2, NaN counts as 0) to PQ code values on the 0..max_code scale.
int32_t st2084_forward_tf(float** planes, uint32_t count, uint32_t num_planes,
                          uint32_t normalised_input, uint32_t max_code);

// Converts planes[0..2] in place between gamuts (codes above). Matrices are
// derived in double from the primaries and D65 white and rounded once to
// float; no clamping. An unknown code leaves the planes as they are.
int32_t rgb2rgb_conv(float** planes, uint32_t code, uint32_t count);

// BT.2020 relative luminance of linear planes into luma[0..count-1].
int32_t rgb2y(float** planes, uint32_t count, float* luma);

// Writes QUINTAR_VERSION_MAJOR and QUINTAR_VERSION_MINOR.
int32_t get_revision_hdr_core(int32_t* major, int32_t* minor);

}  // extern "C"

#endif  // VELMORA_QUINTAR_H
