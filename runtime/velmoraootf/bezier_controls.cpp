/*
 * Evaluates and rewrites a Bezier segment held as a plain list of control values. controls_of
 * builds that list from a working curve and holds its order to 1..kMaxOrder; the other functions
 * read a list and return a value or a new list. They index fixed arrays by the order without
 * checking it, so it must already be in range.
 */
#include "bezier_controls.h"

namespace velmoraootf {

BezierControls controls_of(const WorkingCurve& curve) {
  BezierControls c;
  c.order = curve.order < 1 ? 1 : (curve.order > kMaxOrder ? kMaxOrder : curve.order);
  c.value[0] = 0.0;
  for (int k = 1; k < c.order; ++k) c.value[k] = curve.anchor[k - 1];
  c.value[c.order] = 1.0;
  return c;
}

double value_at(const BezierControls& controls, double t) {
  double level[kMaxOrder + 1] = {};
  for (int k = 0; k <= controls.order; ++k) level[k] = controls.value[k];
  for (int r = controls.order; r > 0; --r) {
    // With k rising, level[k + 1] still holds the previous round's value when level[k] needs it,
    // so one array is enough.
    for (int k = 0; k < r; ++k) level[k] = (1.0 - t) * level[k] + t * level[k + 1];
  }
  return level[0];
}

double polygon_at(const BezierControls& controls, double t) {
  // Written as negations so that NaN returns the first control instead of reaching the integer
  // conversion below.
  if (!(t > 0.0)) return controls.value[0];
  if (!(t < 1.0)) return controls.value[controls.order];
  const double position = t * controls.order;
  // Order 4 at t = 0.6 gives position 2.4: k = 2, then 0.4 of the way from P2 to P3. As t is below
  // 1 here, k + 1 never passes the order.
  const int k = static_cast<int>(position);
  const double within = position - k;
  return controls.value[k] + within * (controls.value[k + 1] - controls.value[k]);
}

BezierControls raised_to(const BezierControls& controls, int order) {
  BezierControls c = controls;
  while (c.order < order) {
    // One order up: P'_k = (k / (n + 1)) P_{k-1} + (1 - k / (n + 1)) P_k.
    const double next = c.order + 1;
    BezierControls up;
    up.order = c.order + 1;
    up.value[0] = c.value[0];
    for (int k = 1; k <= c.order; ++k) {
      up.value[k] = (k / next) * c.value[k - 1] + (1.0 - k / next) * c.value[k];
    }
    up.value[up.order] = c.value[c.order];
    c = up;
  }
  return c;
}

BezierControls from_parameter(const BezierControls& controls, double start) {
  // de Casteljau's construction at `start`: the last value of each level is
  // a control of the part from start to 1, from its end backwards.
  BezierControls part;
  part.order = controls.order;
  double level[kMaxOrder + 1] = {};
  for (int k = 0; k <= controls.order; ++k) level[k] = controls.value[k];
  part.value[controls.order] = level[controls.order];
  for (int r = controls.order; r > 0; --r) {
    for (int k = 0; k < r; ++k) level[k] = (1.0 - start) * level[k] + start * level[k + 1];
    part.value[r - 1] = level[r - 1];
  }
  return part;
}

}  // namespace velmoraootf
