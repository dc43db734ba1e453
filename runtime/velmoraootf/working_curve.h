// The knee-plus-Bezier curve while the module shapes it: double precision,
// with the order in place of the anchor count. Rounded into the 72-byte
// record only at the end.
#ifndef VELMORAOOTF_WORKING_CURVE_H
#define VELMORAOOTF_WORKING_CURVE_H

#include "velmora/curve_params.h"

namespace velmoraootf {

constexpr int kMaxOrder = 16;  // 15 inner anchors

struct WorkingCurve {
  double knee_x = 1.0;  // input of the knee, 0..1 (relative to max(D, S))
  double knee_y = 1.0;  // output of the knee, 0..1 (relative to D)
  int order = 1;        // n, 1..16: the Bezier segment has n - 1 inner anchors
  double anchor[kMaxOrder - 1] = {};  // anchor[k - 1] is P_k, 0..1
};

// Every input maps to itself: the linear segment of slope 1 covers the whole
// range and the Bezier segment is never reached.
WorkingCurve identity_curve();

// The first anchor that makes a Bezier segment of order n (>= 1) leave the
// knee (kx, ky) with the slope ky / kx of the linear segment below it:
// min(sigma / n, 1) with sigma = (ky / kx)(1 - kx) / (1 - ky); 1 / n when
// kx is 0 or ky is 1, where that slope is undefined or the segment is flat.
double slope_continuous_first_anchor(double kx, double ky, int order);

// Writes every byte of `record`: the knee and the anchors rounded to float
// and held to [0, 1] (NaN becomes 0), each anchor raised to at least the one
// before it so that the curve never falls, the anchor count order - 1, and
// zero in the unused anchors and the padding.
void write_curve(const WorkingCurve& curve, HDR10PlusCurveParams* record);

}  // namespace velmoraootf

#endif  // VELMORAOOTF_WORKING_CURVE_H
