#include "host/bezier_anchor_fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora_cli {

namespace {

// Reweighting rounds: the largest error settles within a few per cent of
// the minimax one in far fewer.
constexpr int kLawsonRounds = 40;

}  // namespace

std::vector<double> bernstein_terms(unsigned n, double t) {
  std::vector<double> b(n + 1);
  double binomial = 1;
  for (unsigned k = 0; k <= n; ++k) {
    b[k] = binomial * std::pow(t, k) * std::pow(1 - t, n - k);
    binomial = binomial * (n - k) / (k + 1);
  }
  return b;
}

std::vector<std::vector<double>> order_raising(unsigned from, unsigned to) {
  std::vector<std::vector<double>> raised(from + 1, std::vector<double>(from + 1, 0.0));
  for (unsigned j = 0; j <= from; ++j) raised[j][j] = 1;
  for (unsigned n = from; n < to; ++n) {
    // One order up: P'_k = (k / (n + 1)) P_(k-1) + (1 - k / (n + 1)) P_k.
    std::vector<std::vector<double>> up(n + 2, std::vector<double>(from + 1, 0.0));
    up[0] = raised[0];
    up[n + 1] = raised[n];
    for (unsigned k = 1; k <= n; ++k) {
      const double share = static_cast<double>(k) / (n + 1);
      for (unsigned j = 0; j <= from; ++j) up[k][j] = share * raised[k - 1][j] + (1 - share) * raised[k][j];
    }
    raised = std::move(up);
  }
  return raised;
}

bool solve_linear(std::vector<double> a, std::vector<double> y, size_t m, std::vector<double>* x) {
  for (size_t c = 0; c < m; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < m; ++r)
      if (std::fabs(a[r * m + c]) > std::fabs(a[pivot * m + c])) pivot = r;
    if (!(std::fabs(a[pivot * m + c]) > 1e-300)) return false;
    for (size_t k = 0; k < m; ++k) std::swap(a[c * m + k], a[pivot * m + k]);
    std::swap(y[c], y[pivot]);
    for (size_t r = c + 1; r < m; ++r) {
      const double f = a[r * m + c] / a[c * m + c];
      for (size_t k = c; k < m; ++k) a[r * m + k] -= f * a[c * m + k];
      y[r] -= f * y[c];
    }
  }
  x->assign(m, 0);
  for (size_t c = m; c-- > 0;) {
    double sum = y[c];
    for (size_t k = c + 1; k < m; ++k) sum -= a[c * m + k] * (*x)[k];
    (*x)[c] = sum / a[c * m + c];
  }
  return true;
}

namespace {

// The least squares of g x = h (g = A'WA, h = A'Wr: the normal equations)
// with every x at least 0: Lawson and Hanson's active-set method.
std::vector<double> nonnegative_solution(const std::vector<double>& g, const std::vector<double>& h, size_t m) {
  std::vector<double> x(m, 0);
  std::vector<bool> free(m, false);
  constexpr double kTolerance = 1e-12;
  for (size_t pass = 0; pass < 3 * m; ++pass) {
    size_t best = m;
    double steepest = kTolerance;
    for (size_t j = 0; j < m; ++j) {
      if (free[j]) continue;
      double w = h[j];
      for (size_t k = 0; k < m; ++k) w -= g[j * m + k] * x[k];
      if (w > steepest) steepest = w, best = j;
    }
    if (best == m) break;
    free[best] = true;
    for (size_t inner = 0; inner <= m; ++inner) {
      std::vector<size_t> p;
      for (size_t j = 0; j < m; ++j)
        if (free[j]) p.push_back(j);
      std::vector<double> gp(p.size() * p.size()), hp(p.size()), sp;
      for (size_t r = 0; r < p.size(); ++r) {
        hp[r] = h[p[r]];
        for (size_t c = 0; c < p.size(); ++c) gp[r * p.size() + c] = g[p[r] * m + p[c]];
      }
      if (!solve_linear(gp, hp, p.size(), &sp)) return x;
      double alpha = 1;
      for (size_t r = 0; r < p.size(); ++r)
        if (sp[r] <= 0) alpha = std::min(alpha, x[p[r]] / (x[p[r]] - sp[r]));
      for (size_t r = 0; r < p.size(); ++r) x[p[r]] += alpha * (sp[r] - x[p[r]]);
      if (alpha >= 1) break;
      for (size_t r = 0; r < p.size(); ++r)
        if (x[p[r]] <= kTolerance) x[p[r]] = 0, free[p[r]] = false;
    }
  }
  return x;
}

std::vector<double> straight_line(unsigned count) {
  std::vector<double> anchors(count);
  for (unsigned k = 0; k < count; ++k) anchors[k] = (k + 1.0) / (count + 1.0);
  return anchors;
}

// Held within [0, 1] and rising, as the payload and the OOTF module read
// anchors.
void make_usable(std::vector<double>* anchors) {
  double previous = 0;
  for (double& a : *anchors) {
    a = std::clamp(a, previous, 1.0);
    previous = a;
  }
}

}  // namespace

double bezier_value(const std::vector<double>& anchors, double t) {
  const unsigned n = static_cast<unsigned>(anchors.size()) + 1;
  const std::vector<double> b = bernstein_terms(n, t);
  double sum = b[n];
  for (unsigned k = 1; k < n; ++k) sum += anchors[k - 1] * b[k];
  return sum;
}

std::vector<double> fit_rising_anchors(const std::vector<LinearSample>& samples, unsigned count) {
  std::vector<double> best = straight_line(count);
  if (samples.size() < count || count == 0) return best;
  // The anchors must rise (the module and HDR10+ tools read a falling one
  // as the one before it), so the unknowns are their steps d_j >= 0, with
  // anchor k the sum of d_1..d_k: column j of a sample is the sum of its
  // terms from j on.
  // Sample i's row is rows[i * count .. i * count + count).
  std::vector<double> rows(samples.size() * count);
  std::vector<double> rests;
  for (size_t i = 0; i < samples.size(); ++i) {
    double tail = 0;
    for (unsigned k = count; k >= 1; --k) rows[i * count + k - 1] = tail += samples[i].terms[k - 1];
    rests.push_back(samples[i].value);
  }
  auto largest_error = [&](const std::vector<double>& anchors) {
    double worst = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      double at = 0;
      for (unsigned k = 0; k < count; ++k) at += samples[i].terms[k] * anchors[k];
      worst = std::max(worst, samples[i].weight * std::fabs(at - rests[i]));
    }
    return worst;
  };
  double best_error = largest_error(best);
  std::vector<double> lawson(samples.size(), 1.0);
  for (int round = 0; round < kLawsonRounds; ++round) {
    std::vector<double> normal(count * count, 0), right(count, 0);
    for (size_t i = 0; i < samples.size(); ++i) {
      const double w = lawson[i] * samples[i].weight * samples[i].weight;
      const double* row = &rows[i * count];
      for (unsigned r = 0; r < count; ++r) {
        const double weighted = w * row[r];
        right[r] += weighted * rests[i];
        double* normal_row = &normal[r * count];
        for (unsigned c = 0; c < count; ++c) normal_row[c] += weighted * row[c];
      }
    }
    const std::vector<double> steps = nonnegative_solution(normal, right, count);
    std::vector<double> anchors(count);
    double sum = 0;
    for (unsigned k = 0; k < count; ++k) anchors[k] = sum += steps[k];
    make_usable(&anchors);
    // Each sample's weighted error, from its row: the segment's sum less
    // the value, which is the rows' product with the steps less the rest.
    std::vector<double> errors(samples.size());
    double error = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      double at = 0, previous = 0;
      for (unsigned k = 0; k < count; ++k) at += rows[i * count + k] * (anchors[k] - previous), previous = anchors[k];
      errors[i] = samples[i].weight * std::fabs(at - rests[i]);
      error = std::max(error, errors[i]);
    }
    if (error < best_error) best_error = error, best = anchors;
    // Lawson: each sample's weight grows with its error, so the next
    // solution gives up some of the small errors to lower the largest.
    double total = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      lawson[i] *= errors[i] + 1e-12;
      total += lawson[i];
    }
    if (!(total > 0)) break;
    for (double& l : lawson) l *= static_cast<double>(samples.size()) / total;
  }
  return best;
}

std::vector<double> fit_bezier_anchors(const std::vector<BezierSample>& samples, unsigned count) {
  // The segment's sum is linear in the inner anchors, with their Bernstein
  // terms; the fixed last term moves to the other side.
  const unsigned n = count + 1;
  std::vector<LinearSample> linear;
  linear.reserve(samples.size());
  for (const BezierSample& s : samples) {
    const std::vector<double> b = bernstein_terms(n, s.t);
    linear.push_back({std::vector<double>(b.begin() + 1, b.begin() + n), s.value - b[n], s.weight});
  }
  return fit_rising_anchors(linear, count);
}

}  // namespace velmora_cli
