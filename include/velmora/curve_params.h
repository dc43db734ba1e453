// Tone-curve parameters of one frame: a knee point and up to 15 inner
// Bezier anchors. The OOTF module fills the record; the curve evaluators
// only read it. 72 bytes, little-endian, natural alignment.
#ifndef VELMORA_CURVE_PARAMS_H
#define VELMORA_CURVE_PARAMS_H

#include <cstddef>
#include <cstdint>

struct HDR10PlusCurveParams {
  // Input coordinate of the knee point, relative maxRGB: 0..1.
  float knee_point_x;
  // Output coordinate of the knee point, relative to the display peak: 0..1.
  float knee_point_y;
  // Inner anchors in use: 0..15. The Bezier segment has order this + 1.
  uint8_t num_bezier_curve_anchors;
  // Never read.
  uint8_t reserved[3];
  // Inner control values P1..P15 of the Bezier segment: 0..1. Only the
  // first num_bezier_curve_anchors are read; P0 = 0 and Pn = 1 are implied.
  float bezier_curve_anchors[15];
};

static_assert(sizeof(HDR10PlusCurveParams) == 72, "HDR10PlusCurveParams size");
static_assert(offsetof(HDR10PlusCurveParams, knee_point_x) == 0, "HDR10PlusCurveParams layout");
static_assert(offsetof(HDR10PlusCurveParams, knee_point_y) == 4, "HDR10PlusCurveParams layout");
static_assert(offsetof(HDR10PlusCurveParams, num_bezier_curve_anchors) == 8,
              "HDR10PlusCurveParams layout");
static_assert(offsetof(HDR10PlusCurveParams, reserved) == 9, "HDR10PlusCurveParams layout");
static_assert(offsetof(HDR10PlusCurveParams, bezier_curve_anchors) == 12,
              "HDR10PlusCurveParams layout");

#endif  // VELMORA_CURVE_PARAMS_H
