#include "host/minimax_code_step.h"

#include <algorithm>
#include <cmath>

#include "host/bezier_anchor_fit.h"

namespace velmora_cli {

namespace {

// Reweighting rounds for the linearised step: enough to come within a few
// per cent of its minimax.
constexpr int kLawsonRounds = 30;
// Damping, relative to the normal equations' mean diagonal: keeps the step
// where the linearisation holds when some code barely moves anything.
constexpr double kDamping = 1e-6;
// The largest move of any code tried, the widest first: the anchors'
// effects are nearly alike, so the linearisation's step can be far longer
// than the stretch where it holds.
constexpr double kStepRadii[] = {64.0, 16.0, 4.0, 2.0, 1.0};

double largest(const std::vector<double>& d) {
  double worst = 0;
  for (double v : d) worst = std::max(worst, std::fabs(v));
  return worst;
}

// The step s (in codes) that makes max |d + J s| small: Lawson's
// reweighting of least squares.
std::vector<double> minimax_step(const std::vector<std::vector<double>>& columns, const std::vector<double>& d) {
  const size_t m = columns.size(), n = d.size();
  std::vector<double> weights(n, 1.0), best(m, 0.0);
  double best_error = largest(d);
  for (int round = 0; round < kLawsonRounds; ++round) {
    std::vector<double> normal(m * m, 0.0), right(m, 0.0);
    for (size_t r = 0; r < m; ++r) {
      for (size_t i = 0; i < n; ++i) right[r] -= weights[i] * columns[r][i] * d[i];
      for (size_t c = r; c < m; ++c) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) sum += weights[i] * columns[r][i] * columns[c][i];
        normal[r * m + c] = normal[c * m + r] = sum;
      }
    }
    double diagonal = 0;
    for (size_t r = 0; r < m; ++r) diagonal += normal[r * m + r];
    for (size_t r = 0; r < m; ++r) normal[r * m + r] += kDamping * diagonal / static_cast<double>(m) + 1e-300;
    std::vector<double> step;
    if (!solve_linear(normal, right, m, &step)) break;
    std::vector<double> error(d);
    for (size_t r = 0; r < m; ++r)
      for (size_t i = 0; i < n; ++i) error[i] += columns[r][i] * step[r];
    const double worst = largest(error);
    if (worst < best_error) best_error = worst, best = step;
    double total = 0;
    for (size_t i = 0; i < n; ++i) total += weights[i] *= std::fabs(error[i]) + 1e-12;
    if (!(total > 0)) break;
    for (double& w : weights) w *= static_cast<double>(n) / total;
  }
  return best;
}

}  // namespace

std::vector<int> minimax_code_steps(std::vector<int> codes, const std::vector<int>& steps,
                                    const CodeDifferences& differences, unsigned rounds) {
  std::vector<double> d = differences(codes);
  double error = largest(d);
  for (unsigned round = 0; round < rounds; ++round) {
    std::vector<std::vector<double>> columns;
    for (size_t j = 0; j < codes.size(); ++j) {
      std::vector<int> moved = codes;
      moved[j] += steps[j];
      std::vector<double> column = differences(moved);
      for (size_t i = 0; i < column.size(); ++i) column[i] = (column[i] - d[i]) / steps[j];
      columns.push_back(std::move(column));
    }
    const std::vector<double> step = minimax_step(columns, d);
    bool improved = false;
    double longest = 0;
    for (double v : step) longest = std::max(longest, std::fabs(v));
    for (double radius : kStepRadii) {
      const double fraction = longest > radius ? radius / longest : 1.0;
      std::vector<int> candidate = codes;
      for (size_t j = 0; j < codes.size(); ++j) candidate[j] += static_cast<int>(std::lround(fraction * step[j]));
      if (candidate == codes) continue;
      std::vector<double> cd = differences(candidate);
      const double ce = largest(cd);
      if (ce < error) {
        codes = std::move(candidate), d = std::move(cd), error = ce, improved = true;
        break;
      }
    }
    if (!improved) break;
  }
  return codes;
}

}  // namespace velmora_cli
