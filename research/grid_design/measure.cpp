// The figures behind the accuracy grid: every candidate grid design tried,
// measured as `velmora lut-error` measures (ΔE_ITP of the interpolated LUT
// against the per-point steps, every pixel of every frame) for displays of
// 100, 400 and 1000 cd/m2 and 9, 13 and 17 points, beside the custom grid
// and the library's accuracy grid. Not a benchmark: a measuring program.
//
//   grid_design_measure FILE... [-- NAME...]   (only the named candidates)
//
// VELMORA_MEASURE_SIZES and VELMORA_MEASURE_DISPLAYS (comma lists) and
// VELMORA_MEASURE_STRIDE (every so many frames) narrow a run.
//
// The candidates are prototypes in double precision, rounded to whole
// codes; one line per file, display, N and design: mean, p99, max, the
// mean by light level of the source and each level's share of the pixels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "render/delta_e_itp.h"
#include "render/frame_mapping.h"
#include "render/grid_error.h"
#include "host/pq_curve.h"
#include "grid_shapes.h"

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

using Design = GridShape;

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
    std::vector<double> w(n - 1);
    for (size_t i = 0; i + 1 < n; ++i) w[i] = std::pow(r, static_cast<double>(i));
    return codes_from_widths(w, top);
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
    std::vector<double> w(n - 1);
    for (size_t i = 1; i < n; ++i) w[i - 1] = std::pow(r, static_cast<double>(std::max(i, k)));
    return codes_from_widths(w, top);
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
    std::vector<double> w(n - 1);
    for (size_t i = 1; i < n; ++i) {
      const double narrow = i <= k ? static_cast<double>(i) / static_cast<double>(k + 1) : 1.0;
      w[i - 1] = std::pow(r, static_cast<double>(i)) * narrow;
    }
    return codes_from_widths(w, top);
  };
}


// Cell widths exp(a u + b u^2) at u = (i - 1/2) / (N - 1): with a > 0 and
// b < 0 narrow at both ends, widest at u = -a / 2b.
Design hump(double a, double b) {
  return [=](const FrameMapping&, size_t n, double top) {
    std::vector<double> w(n - 1);
    for (size_t i = 1; i < n; ++i) {
      const double u = (static_cast<double>(i) - 0.5) / static_cast<double>(n - 1);
      w[i - 1] = std::exp(a * u + b * u * u);
    }
    return codes_from_widths(w, top);
  };
}

// Cell widths ratio^i, the first cell `first` times as wide as the
// ratio gives it.
Design ratio_first(double r, double first) {
  return [=](const FrameMapping&, size_t n, double top) {
    std::vector<double> w(n - 1);
    for (size_t i = 1; i < n; ++i) w[i - 1] = std::pow(r, static_cast<double>(i)) * (i == 1 ? first : 1.0);
    return codes_from_widths(w, top);
  };
}

struct Named { std::string name; Design design; };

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
  std::vector<Named> extra;
  for (double a : {0.5, 1.0, 1.5, 2.0, 3.0})
    for (double b : {-1.0, -1.5, -2.0, -3.0}) {
      char name[48];
      std::snprintf(name, sizeof name, "hump%g/%g", a, b);
      extra.push_back({name, hump(a, b)});
    }
  for (double r : {0.95, 0.96, 0.97})
    for (double f : {0.5, 0.7, 0.85}) {
      char name[48];
      std::snprintf(name, sizeof name, "ratio%g+first%g", r, f);
      extra.push_back({name, ratio_first(r, f)});
    }
  // The shapes grid_design_search found at 17 points (one profile; one
  // per channel; a density over absolute codes).
  extra.push_back({"searched", knotted_widths({0.338, -0.113, -0.075, 0.187, -0.151, -0.039, -0.076, -0.114, -0.152,
                                                -0.189, -0.377, -0.340, -0.452, -0.190, -0.528, -0.641})});
  extra.push_back({"searched-per-channel",
                   per_channel({0.413,  -0.263, -0.075, 0.187,  -0.151, -0.039, -0.076, -0.039, -0.077, -0.151,
                                -0.227, -0.340, -0.452, -0.190, -0.528, -0.641, 0.451,  -0.113, -0.075, 0.187,
                                -0.151, -0.039, -0.076, -0.114, -0.152, -0.189, -0.302, -0.340, -0.452, -0.190,
                                -0.528, -0.491, 0.338,  -0.113, -0.075, 0.187,  -0.226, -0.039, -0.076, -0.077,
                                -0.077, -0.189, -0.227, -0.340, -0.452, -0.190, -0.528, -0.604})});
  extra.push_back({"searched-absolute", absolute_density({-0.600, -0.300, -0.300, -0.300, -0.300, -0.300, -0.225,
                                                          -0.263, -0.075, 0.300, 0.000, 0.000, 0.000, -0.075, 0.000,
                                                          0.000, 0.000})});
  std::vector<Named> all = designs;
  all.insert(all.end(), extra.begin(), extra.end());
  // VELMORA_MEASURE_SIZES / _DISPLAYS (comma lists) and _STRIDE (every
  // so many frames) narrow a run while trying designs.
  auto list = [](const char* name, std::vector<double> fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    std::vector<double> v;
    for (const char* p = text; *p != 0;) {
      char* end = nullptr;
      v.push_back(std::strtod(p, &end));
      p = *end == ',' ? end + 1 : end;
      if (end == p && *p != 0) break;
    }
    return v;
  };
  std::vector<float> displays;
  for (double d : list("VELMORA_MEASURE_DISPLAYS", {100, 400, 1000})) displays.push_back(static_cast<float>(d));
  std::vector<uint8_t> sizes;
  for (double n : list("VELMORA_MEASURE_SIZES", {9, 13, 17})) sizes.push_back(static_cast<uint8_t>(n));
  const size_t stride = static_cast<size_t>(list("VELMORA_MEASURE_STRIDE", {1})[0]);
  // Only the designs named after the files, when any are: FILE... [-- NAME...].
  std::vector<std::string> files, wanted;
  bool names = false;
  for (int a = 1; a < argc; ++a) {
    if (std::string(argv[a]) == "--") names = true;
    else (names ? wanted : files).push_back(argv[a]);
  }
  std::vector<Named> chosen;
  for (const Named& d : all)
    if (wanted.empty() || std::find(wanted.begin(), wanted.end(), d.name) != wanted.end()) chosen.push_back(d);
  chosen.push_back({"accurate", nullptr});
  std::printf("file\tdisplay\tN\tdesign\tmean\tp99\tmax\tmean above 100 cd/m2\tmean below 1\tmean 1-10\tmean 10-100\tshare below 1\tshare 1-10\tshare 10-100\tshare above 100\n");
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
                                  return grid_from_codes(f, d.design(f, n, f.lut.grid.points[n - 1][0]));
                                }});
        }
      const std::vector<LevelFigures> figures = measure_grids(file, peak, 0.0f, candidates, 6, stride);
      for (size_t k = 0; k < candidates.size(); ++k) {
        const LevelFigures& l = figures[k];
        const double total = static_cast<double>(std::max<uint64_t>(l.all.count(), 1));
        std::printf("%s\t%g\t%u\t%s\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.4f\t%.4f\t%.4f\t%.4f\n", file.c_str(),
                    static_cast<double>(peak), candidates[k].grid_size, chosen[k % chosen.size()].name.c_str(),
                    l.all.mean(), l.all.percentile_99(), l.all.max(), l.level[kAbove100].mean(),
                    l.level[kBelow1].mean(), l.level[kFrom1To10].mean(), l.level[kFrom10To100].mean(),
                    static_cast<double>(l.level[kBelow1].count()) / total,
                    static_cast<double>(l.level[kFrom1To10].count()) / total,
                    static_cast<double>(l.level[kFrom10To100].count()) / total,
                    static_cast<double>(l.level[kAbove100].count()) / total);
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
