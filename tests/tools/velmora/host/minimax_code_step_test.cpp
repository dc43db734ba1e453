// The whole-code minimax steps: exact where the differences are linear in
// the codes and an integer solution exists, and never worse than where
// they start when the linearisation misleads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/minimax_code_step.h"

namespace {

using velmora_cli::CodeDifferences;
using velmora_cli::minimax_code_steps;

double largest(const std::vector<double>& d) {
  double worst = 0;
  for (double v : d) worst = std::max(worst, std::fabs(v));
  return worst;
}

// Differences of a + b t + c t^2 (codes scaled by `scale`) from `wanted`
// over t in [0, 1], bent by `bend` (0: linear in the codes).
CodeDifferences quadratic(const std::vector<double>& wanted, double scale, double bend) {
  return [=](const std::vector<int>& codes) {
    std::vector<double> d;
    for (size_t i = 0; i < wanted.size(); ++i) {
      const double t = static_cast<double>(i) / static_cast<double>(wanted.size() - 1);
      double v = 0;
      for (size_t j = 0; j < codes.size(); ++j) v += scale * codes[j] * std::pow(t, double(j));
      d.push_back(v + bend * v * v - wanted[i]);
    }
    return d;
  };
}

// The polynomial's values for `codes` at `count` points.
std::vector<double> values_of(const std::vector<int>& codes, double scale, unsigned count) {
  return quadratic(std::vector<double>(count, 0.0), scale, 0)(codes);
}

TEST(MinimaxCodeSteps, ReachesTheExactCodesOfALinearProblem) {
  const std::vector<int> exact{40, -25, 70};
  const double scale = 0.01;
  const CodeDifferences d = quadratic(values_of(exact, scale, 64), scale, 0);
  const std::vector<int> found = minimax_code_steps({45, -28, 77}, {1, 1, 1}, d, 8);
  EXPECT_EQ(found, exact);
  EXPECT_LT(largest(d(found)), 1e-9);
}

TEST(MinimaxCodeSteps, NeverEndsWorseThanItStarts) {
  struct Case {
    const char* name;
    std::vector<int> start;
    double bend;
  } const cases[] = {{"bent a little", {10, 10, 10}, 0.5},
                     {"bent strongly", {30, -60, 20}, 40.0},
                     {"already at its best", {0, 0, 0}, 0.0}};
  const std::vector<double> wanted = values_of({20, -40, 15}, 0.01, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CodeDifferences d = quadratic(wanted, 0.01, c.bend);
    const std::vector<int> found = minimax_code_steps(c.start, {1, 1, 1}, d, 8);
    EXPECT_LE(largest(d(found)), largest(d(c.start)));
  }
}

}  // namespace
