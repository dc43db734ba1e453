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

// `count` anchors, rising and within [0, 1], that make the largest
// weighted error over `samples` small: weighted least squares, reweighted
// towards the largest errors (Lawson's iteration), keeping the best seen.
// Fewer than `count` samples give the straight line.
std::vector<double> fit_bezier_anchors(const std::vector<BezierSample>& samples, unsigned count);

// Solves a x = y (size m, a row-major) by elimination with partial
// pivoting; false when it is singular.
bool solve_linear(std::vector<double> a, std::vector<double> y, size_t m, std::vector<double>* x);

// The segment's sum at t, in double precision.
double bezier_value(const std::vector<double>& anchors, double t);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_BEZIER_ANCHOR_FIT_H
