// The inner anchors of a Bezier segment (P0 = 0 and Pn = 1 fixed) that
// come closest to given values, where each value's error counts with its
// own weight: used to write a curve of many anchors into the fewer that
// HDR10+ tools take.
#ifndef VELMORA_TOOLS_HOST_BEZIER_ANCHOR_FIT_H
#define VELMORA_TOOLS_HOST_BEZIER_ANCHOR_FIT_H

#include <cstddef>
#include <vector>

namespace velmora_cli {

struct BezierSample {
  double t;       // 0..1 along the segment
  double value;   // the sum the segment should have there
  double weight;  // what a unit of error there costs
};

// A value that depends linearly on the anchors: the sum of terms[k] times
// anchor k.
struct LinearSample {
  std::vector<double> terms;  // one per anchor
  double value;               // what the sum should be
  double weight;              // what a unit of error there costs
};

// `count` anchors, rising and within [0, 1], that make the largest
// weighted error over `samples` small: weighted least squares, reweighted
// towards the largest errors (Lawson's iteration), keeping the best seen.
// Fewer than `count` samples give the straight line (k + 1) / (count + 1).
std::vector<double> fit_rising_anchors(const std::vector<LinearSample>& samples, unsigned count);

// The same for the segment's own sum: its `count` inner anchors.
std::vector<double> fit_bezier_anchors(const std::vector<BezierSample>& samples, unsigned count);

// Solves a x = y (size m, a row-major) by elimination with partial
// pivoting; false when it is singular.
bool solve_linear(std::vector<double> a, std::vector<double> y, size_t m, std::vector<double>* x);

// Bernstein terms C(n, k) t^k (1 - t)^(n - k), k = 0..n.
std::vector<double> bernstein_terms(unsigned n, double t);

// The controls of order `to` (to + 1 of them, P0 and Pn included) that draw
// the same segment as given controls of order `from` (<= to): row k holds
// control k's share of each of the `from` + 1 given ones.
std::vector<std::vector<double>> order_raising(unsigned from, unsigned to);

// The segment's sum at t, in double precision.
double bezier_value(const std::vector<double>& anchors, double t);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_BEZIER_ANCHOR_FIT_H
