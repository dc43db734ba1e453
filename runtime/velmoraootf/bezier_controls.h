// The Bezier segment of a working curve as its full list of control values
// P0..Pn, in double precision: its value, its order raised without changing
// its shape, and the controls of the same polynomial over a shifted stretch
// of its parameter.
#ifndef VELMORAOOTF_BEZIER_CONTROLS_H
#define VELMORAOOTF_BEZIER_CONTROLS_H

#include "working_curve.h"

namespace velmoraootf {

struct BezierControls {
  int order = 1;                      // n, 1..16
  double value[kMaxOrder + 1] = {};   // value[k] is P_k; P0 and Pn included
};

// P0 = 0, the curve's anchors, Pn = 1.
BezierControls controls_of(const WorkingCurve& curve);

// The segment's value at t (0..1; outside it the polynomial's continuation),
// by de Casteljau's construction.
double value_at(const BezierControls& controls, double t);

// The control polygon, the broken line through P0..Pn at parameters k / n,
// at t (held to 0..1): what the segment's controls say about the curve near
// t, for resampling it onto another stretch without continuing the
// polynomial outside its own.
double polygon_at(const BezierControls& controls, double t);

// The same polynomial written with `order` (>= controls.order, <= 16)
// control values.
BezierControls raised_to(const BezierControls& controls, int order);

// The controls of the same polynomial over [start, 1] of its parameter,
// reparametrised to 0..1; start may be negative (a continuation before the
// segment's start).
BezierControls from_parameter(const BezierControls& controls, double start);

}  // namespace velmoraootf

#endif  // VELMORAOOTF_BEZIER_CONTROLS_H
