// The figures behind the accuracy grid: every candidate grid design tried,
// measured as `velmora lut-error` measures (ΔE_ITP of the interpolated LUT
// against the per-point steps, every pixel of every frame) for displays of
// 100, 400 and 1000 cd/m2 and 9, 13 and 17 points, beside the custom grid
// and the library's accuracy grid. Not a benchmark: a measuring program.
//
//   grid_design_measure FILE... [-- NAME...]   (only the named candidates)
//
// The candidates are prototypes in double precision, rounded to whole
// codes; one line per file, display, N and design: mean, p99, max and the
// mean above 100 cd/m2 of source light.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "render/delta_e_itp.h"
#include "render/frame_mapping.h"
#include "render/grid_error.h"
#include "render/pq_curve.h"

using namespace velmora_cli;

namespace {

// Output light of the grey axis at code c, cd/m2.
std::vector<double> grey_output(const FrameMapping& f, int samples, double top) {
  std::vector<float> rgb(3 * samples);
  for (int i = 0; i < samples; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<float>(top * i / (samples - 1));
  map_codes(f, Mapping::exact, rgb.data(), samples);
  std::vector<double> out(samples);
  for (int i = 0; i < samples; ++i) out[i] = rgb[3 * i + 1] * f.params.max_luminance;
  return out;
}

using Design = std::function<std::vector<double>(const FrameMapping&, size_t n, double top)>;

// The custom grid (the library's default).
std::vector<double> today(const FrameMapping& f, size_t n, double) {
  std::vector<double> g(n);
  for (size_t i = 0; i < n; ++i) g[i] = f.lut.grid.points[i][0];
  return g;
}
std::vector<double> uniform(const FrameMapping&, size_t n, double top) {
  std::vector<double> g(n);
  for (size_t i = 0; i < n; ++i) g[i] = top * static_cast<double>(i) / static_cast<double>(n - 1);
  return g;
}
std::vector<double> mirrored(const FrameMapping& f, size_t n, double top) {
  std::vector<double> g(n);
  for (size_t i = 0; i < n; ++i) g[i] = top - f.lut.grid.points[n - 1 - i][0];
  return g;
}
// Places points so that the cumulative `density` over the fine samples is
// equally split.
std::vector<double> equidistribute(const std::vector<double>& density, size_t n, double top) {
  const int s = static_cast<int>(density.size());
  std::vector<double> cum(s, 0.0);
  for (int i = 1; i < s; ++i) cum[i] = cum[i - 1] + 0.5 * (density[i] + density[i - 1]);
  std::vector<double> g(n);
  int j = 0;
  for (size_t k = 0; k < n; ++k) {
    const double want = cum[s - 1] * static_cast<double>(k) / static_cast<double>(n - 1);
    while (j < s - 2 && cum[j + 1] < want) ++j;
    const double span = cum[j + 1] - cum[j];
    const double t = span > 0 ? (want - cum[j]) / span : 0.0;
    g[k] = top * (j + t) / (s - 1);
  }
  return g;
}
std::vector<double> perceptual(const FrameMapping& f, size_t n, double top) {
  const int s = 257;
  std::vector<double> out = grey_output(f, s, top), d(s);
  for (int i = 0; i < s; ++i) {
    const double a = pq_signal(out[i > 0 ? i - 1 : 0]), b = pq_signal(out[i < s - 1 ? i + 1 : s - 1]);
    d[i] = std::fabs(b - a) + 1e-9;
  }
  return equidistribute(d, n, top);
}
// Equidistributes the interpolation error of linear light seen in PQ:
// density sqrt(|L''| PQ'(L)), plus a floor share of the uniform density.
Design curvature(double exponent, double floor_share) {
  return [=](const FrameMapping& f, size_t n, double top) {
    const int s = 257;
    std::vector<double> out = grey_output(f, s, top), d(s);
    double sum = 0;
    for (int i = 0; i < s; ++i) {
      const int a = i > 0 ? i - 1 : 0, c = i < s - 1 ? i + 1 : s - 1, b = (a + c) / 2 == i ? i : i;
      const double second = std::fabs(out[c] - 2 * out[b] + out[a]);
      const double l = std::fmax(out[i], 1e-4);
      const double slope = (pq_signal(l * 1.01) - pq_signal(l)) / (0.01 * l);
      d[i] = std::pow(second * slope, exponent);
      sum += d[i];
    }
    for (auto& v : d) v += floor_share * sum / s;
    return equidistribute(d, n, top);
  };
}
Design ratio(double r) {
  return [=](const FrameMapping&, size_t n, double top) {
    std::vector<double> g(n, 0.0);
    double p = 1, acc = 0;
    std::vector<double> w(n, 0.0);
    for (size_t i = 1; i < n; ++i) { acc += p; p *= r; w[i] = acc; }
    for (size_t i = 0; i < n; ++i) g[i] = top * w[i] / w[n - 1];
    return g;
  };
}
// Uniform below, today's last `k` cells at the top.
Design uniform_today_top(size_t k) {
  return [=](const FrameMapping& f, size_t n, double top) {
    std::vector<double> g(n);
    const double knee = f.lut.grid.points[n - 1 - k][0];
    for (size_t i = 0; i + k < n; ++i) g[i] = knee * static_cast<double>(i) / static_cast<double>(n - 1 - k);
    for (size_t i = n - k; i < n; ++i) g[i] = f.lut.grid.points[i][0];
    (void)top;
    return g;
  };
}

// Cell widths ratio^i (i = 1 .. n-1, as today's grid with ratio 0.9), held
// at ratio^k for the first k = frac (n-1) cells: uniform below, shrinking
// towards the top.
Design capped(double r, double frac) {
  return [=](const FrameMapping&, size_t n, double top) {
    const size_t k = static_cast<size_t>(std::lround(frac * static_cast<double>(n - 1)));
    std::vector<double> w(n, 0.0);
    for (size_t i = 1; i < n; ++i) w[i] = w[i - 1] + std::pow(r, static_cast<double>(std::max(i, k)));
    std::vector<double> g(n);
    for (size_t i = 0; i < n; ++i) g[i] = top * w[i] / w[n - 1];
    return g;
  };
}
Design blend(double share) {
  return [=](const FrameMapping& f, size_t n, double top) {
    std::vector<double> a = today(f, n, top), b = uniform(f, n, top);
    for (size_t i = 0; i < n; ++i) a[i] = share * a[i] + (1 - share) * b[i];
    return a;
  };
}

// Points at equal shares of a density that is, over each cell of today's
// grid, max(today's density, beta x the uniform one) (kind 0) or
// share x today's + (1 - share) x uniform (kind 1).
Design density(int kind, double param) {
  return [=](const FrameMapping& f, size_t n, double top) {
    std::vector<double> g0 = today(f, n, top), mass(n, 0.0);
    for (size_t j = 0; j + 1 < n; ++j) {
      const double w = g0[j + 1] - g0[j];
      const double u = static_cast<double>(n - 1) * w / top;  // uniform mass over the cell
      mass[j] = kind == 0 ? std::fmax(1.0, param * u) : param * 1.0 + (1 - param) * u;
    }
    double total = 0;
    for (size_t j = 0; j + 1 < n; ++j) total += mass[j];
    std::vector<double> g(n);
    size_t j = 0;
    double cum = 0;
    for (size_t i = 0; i < n; ++i) {
      const double want = total * static_cast<double>(i) / static_cast<double>(n - 1);
      while (j + 2 < n && cum + mass[j] < want) cum += mass[j++];
      g[i] = g0[j] + (g0[j + 1] - g0[j]) * std::fmin(1.0, (want - cum) / mass[j]);
    }
    return g;
  };
}

// Density max(beta x uniform, at x today's, am x today's mirrored towards
// black), sampled finely and equally shared.
Design two_ended(double beta, double at, double am) {
  return [=](const FrameMapping& f, size_t n, double top) {
    std::vector<double> g0 = today(f, n, top);
    auto today_density = [&](double c) {
      size_t j = 0;
      while (j + 2 < n && g0[j + 1] < c) ++j;
      return top / (static_cast<double>(n - 1) * std::fmax(g0[j + 1] - g0[j], 1.0));
    };
    const int s = 1025;
    std::vector<double> d(s);
    for (int i = 0; i < s; ++i) {
      const double c = top * i / (s - 1);
      d[i] = std::fmax(beta, std::fmax(at * today_density(c), am * today_density(top - c)));
    }
    return equidistribute(d, n, top);
  };
}

// Cell widths r^i, the first k cells narrowed to i / (k + 1) of that.
Design ratio_bottom(double r, size_t k) {
  return [=](const FrameMapping&, size_t n, double top) {
    std::vector<double> w(n, 0.0);
    for (size_t i = 1; i < n; ++i) {
      const double narrow = i <= k ? static_cast<double>(i) / static_cast<double>(k + 1) : 1.0;
      w[i] = w[i - 1] + std::pow(r, static_cast<double>(i)) * narrow;
    }
    std::vector<double> g(n);
    for (size_t i = 0; i < n; ++i) g[i] = top * w[i] / w[n - 1];
    return g;
  };
}

struct Named { std::string name; Design design; };

DynamicGrid to_grid(const FrameMapping& f, const std::vector<double>& g) {
  DynamicGrid grid = f.lut.grid;
  for (size_t i = 0; i < g.size(); ++i) {
    uint32_t v = static_cast<uint32_t>(std::lround(g[i]));
    if (i > 0 && v <= grid.points[i - 1][0]) v = grid.points[i - 1][0] + 1;
    for (int c = 0; c < 3; ++c) grid.points[i][c] = v;
  }
  for (int c = 0; c < 3; ++c) grid.points[g.size() - 1][c] = f.lut.grid.points[g.size() - 1][c];
  return grid;
}
}  // namespace

int main(int argc, char** argv) {
  const std::vector<Named> designs = {
      {"custom", today},
      {"uniform", uniform},
      {"perceptual", perceptual},
      {"mirrored", mirrored},
      {"ratio0.95", ratio(0.95)},
      {"ratio0.96", ratio(0.96)},
      {"ratio0.97", ratio(0.97)},
      {"ratio0.98", ratio(0.98)},
      {"ratio1.05", ratio(1.05)},
      {"uniform+top1", uniform_today_top(1)},
      {"uniform+top2", uniform_today_top(2)},
      {"curvature.5", curvature(0.5, 0.3)},
      {"curvature.33", curvature(1.0 / 3, 0.3)},
      {"capped.9/.5", capped(0.9, 0.5)},
      {"capped.9/.67", capped(0.9, 0.67)},
      {"blend.3", blend(0.3)},
      {"blend.5", blend(0.5)},
      {"max1", density(0, 1.0)},
      {"max1.5", density(0, 1.5)},
      {"sum.3", density(1, 0.3)},
      {"sum.5", density(1, 0.5)},
      {"two-ended1.5/1/1", two_ended(1.5, 1, 1)},
      {"two-ended1/1/.6", two_ended(1, 1, 0.6)},
      {"ratio0.95+bottom2", ratio_bottom(0.95, 2)},
      {"ratio0.97+bottom2", ratio_bottom(0.97, 2)},
  };
  const std::vector<float> displays = {100, 400, 1000};
  const std::vector<uint8_t> sizes = {9, 13, 17};
  // Only the designs named after the files, when any are: FILE... [-- NAME...].
  std::vector<std::string> files, wanted;
  bool names = false;
  for (int a = 1; a < argc; ++a) {
    if (std::string(argv[a]) == "--") names = true;
    else (names ? wanted : files).push_back(argv[a]);
  }
  std::vector<Named> chosen;
  for (const Named& d : designs)
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), d.name) != wanted.end()) chosen.push_back(d);
  chosen.push_back({"accurate", nullptr});
  std::printf("file\tdisplay\tN\tdesign\tmean\tp99\tmax\tmean above 100 cd/m2\n");
  for (const std::string& file : files) {
    for (float peak : displays) {
      std::vector<GridCandidate> candidates;
      for (uint8_t n : sizes)
        for (const Named& d : chosen) {
          if (!d.design) {
            candidates.push_back({n, accurate_grid_of});
            continue;
          }
          candidates.push_back({n, [d, n](const FrameMapping& f) {
                                  return to_grid(f, d.design(f, n, f.lut.grid.points[n - 1][0]));
                                }});
        }
      const std::vector<LevelFigures> figures = measure_grids(file, peak, 0.0f, candidates, 6);
      for (size_t k = 0; k < candidates.size(); ++k) {
        const LevelFigures& l = figures[k];
        std::printf("%s\t%g\t%u\t%s\t%.3f\t%.3f\t%.3f\t%.3f\n", file.c_str(), static_cast<double>(peak),
                    candidates[k].grid_size, chosen[k % chosen.size()].name.c_str(), l.all.mean(),
                    l.all.percentile_99(), l.all.max(), l.level[kAbove100].mean());
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
