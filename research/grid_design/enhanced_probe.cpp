// Where the enhanced picture's LUT departs from its per-point steps on one
// frame, and what candidate grids make of it. Not a benchmark: a measuring
// program, behind the figures of the enhanced grid.
//
//   grid_design_enhanced_probe FILE FRAME PEAK [METADATA]
//
// Reads candidate grids from standard input, one a line: "library" (the
// library's own rows), "rising R" (steps growing by R from first to last
// over 0 to 4095), N codes (the same row for R, G and B) or 3 N codes (R
// row, then G, then B). For each it prints the fidelity figures through
// the LUT (hue above the peak and outside Display P3, saturation, shadows)
// beside the steps' own. With PROBE_CELLS=1 it also prints, for the
// pixels above the peak, the hue error's p95 by the cell of their largest
// and smallest component.
#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/pq_curve.h"
#include "render/delta_e_itp.h"
#include "render/fidelity.h"
#include "render/frame_mapping.h"
#include "render/hdr10_static_record.h"
#include "render/picture_input.h"
#include "render/picture_source.h"
#include "support/parallel_jobs.h"
#include "velmora/luminance_units.h"

using namespace velmora_cli;

namespace {

// Read once, before main runs; both parallel passes over the pixels and the mapping of the
// reference share this worker count.
const unsigned kThreads = std::getenv("PROBE_THREADS") ? static_cast<unsigned>(std::atoi(std::getenv("PROBE_THREADS"))) : 4;

struct Figures {
  FidelityFigures f;
};

// Two figures joined by a slash are the median and the 95th percentile of one distribution. Steps
// and LUT rows share this layout, so they can be read against each other column by column.
void print(const char* name, const FidelityFigures& f) {
  std::printf("%-10s hue>peak %5.2f/%5.2f  outside %5.2f/%5.2f  satfit %.3f satbright %.3f  shadows %.4f  p999 %.4f\n",
              name, f.hue_above_peak.percentile(50), f.hue_above_peak.percentile(95), f.hue_outside_p3.percentile(50),
              f.hue_outside_p3.percentile(95), f.saturation_fits.percentile(50), f.saturation_bright.percentile(50),
              f.shadow_ratio.percentile(50), f.largest_component.percentile(99.9));
}

// Both vectors hold three floats per pixel in the same pixel order. Each of the 64 parts fills its
// own accumulator, so the workers need no lock.
FidelityFigures measure(const std::vector<float>& codes, const std::vector<float>& light, const FidelityThresholds& t) {
  const size_t pixels = codes.size() / 3, parts = 64;
  std::vector<FidelityFigures> part(parts);
  run_parallel(parts, kThreads, [&](size_t p) {
    // Neighbouring parts share their bound, so no pixel is lost or counted twice whatever the
    // remainder: with 100 pixels, part 0 takes pixel 0, part 1 takes 1 and 2, and part 63 takes 98
    // and 99.
    for (size_t i = p * pixels / parts; i < (p + 1) * pixels / parts; ++i) part[p].add(t, &codes[3 * i], &light[3 * i]);
  });
  // Merging runs on one thread in part order after the parallel pass, so the order does not depend
  // on the number of threads.
  FidelityFigures all;
  for (const auto& p : part) all.merge(p);
  return all;
}

// The lookup works in place on a copy, because the caller still needs the codes to sort the pixels
// and for the next candidate grid.
std::vector<float> through(const LutLookup& lookup, const std::vector<float>& codes) {
  std::vector<float> light = codes;
  const size_t pixels = codes.size() / 3, parts = 64;
  run_parallel(parts, kThreads, [&](size_t p) {
    const size_t a = p * pixels / parts, b = (p + 1) * pixels / parts;
    lookup.apply_rgb(&light[3 * a], &light[3 * a], b - a);
  });
  return light;
}

double hue_deg(const Ictcp& c) { return std::atan2(c.cp, c.ct) * 57.29577951308232; }
// The pair of cells a pixel's largest and smallest components fall in, as
// one index (largest's cell * n + smallest's cell).
size_t cell_of_extremes(const float* code, const DynamicGrid& grid, size_t n) {
  // Ties keep the earlier component, so a grey pixel has both extremes on component 0 and lands on
  // the diagonal of the table.
  int hi = 0, lo = 0;
  for (int c = 1; c < 3; ++c) {
    if (code[c] > code[hi]) hi = c;
    if (code[c] < code[lo]) lo = c;
  }
  // Searches the component's own column of the grid. A code equal to a node belongs to the cell
  // above it, except at the last node, which stays in the last cell: with nodes 0, 100, 300, code
  // 100 gives cell 1 and so does 300.
  auto cell = [&](int c) {
    size_t k = 0;
    while (k + 2 < n && static_cast<float>(grid.points[k + 1][c]) <= code[c]) ++k;
    return k;
  };
  // Cell numbers end at n - 2, so tables of n * n entries have room for the result, and the
  // readers recover the pair as h * n + l.
  return cell(hi) * n + cell(lo);
}

// Hue is an angle, so the gap is taken the shorter way round: 170 and -170 degrees differ by 340
// as numbers, but by 20 here.
double hue_gap(double a, double b) {
  const double d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}

// Per pixel above the peak and coloured: the LUT's hue error against the
// source, by the cells of its largest and smallest component.
void cells(const std::vector<float>& codes, const std::vector<float>& lut_light, const std::vector<float>& exact_light,
           const DynamicGrid& grid, size_t n, double peak) {
  // Errors are kept individually rather than summed, since a percentile needs the whole set. Both
  // tables are filled pixel by pixel together, so a cell has the same count in each.
  std::vector<std::vector<float>> errs(n * n), exact_errs(n * n);
  // By source luminance band (PQ 10-bit codes / 32) and chroma band.
  std::vector<std::vector<float>> by_light(40), by_light_exact(40);
  const size_t pixels = codes.size() / 3;
  for (size_t i = 0; i < pixels; ++i) {
    double src[3];
    for (int c = 0; c < 3; ++c) src[c] = pq_light(codes[3 * i + c] / velmora::kLargestGridCode);
    const double mx = std::max({src[0], src[1], src[2]});
    // Written as a negated comparison so that a NaN is skipped as well.
    if (!(mx > peak)) continue;
    const Ictcp from = ictcp_of_bt2020(src);
    const double y = 0.2627 * src[0] + 0.678 * src[1] + 0.0593 * src[2];
    // The hue angle of a nearly neutral colour swings on tiny differences, so pixels under the
    // chroma or luminance floor would only add noise.
    if (!(std::hypot(from.ct, from.cp) > kHueChromaFloor && y >= kHueLuminanceFloor)) continue;
    // Mapped light is relative to the display's peak; multiplying by it gives absolute light on
    // the same scale as the source.
    const float a[3] = {float(lut_light[3 * i] * peak), float(lut_light[3 * i + 1] * peak), float(lut_light[3 * i + 2] * peak)};
    const float e[3] = {float(exact_light[3 * i] * peak), float(exact_light[3 * i + 1] * peak),
                        float(exact_light[3 * i + 2] * peak)};
    // Both errors are measured from the source hue, not from each other, so the difference between
    // the two columns shows what the interpolation adds to the steps' own error.
    const double h0 = hue_deg(from), ha = hue_gap(h0, hue_deg(ictcp_of_p3(a))), he = hue_gap(h0, hue_deg(ictcp_of_p3(e)));
    const size_t cell = cell_of_extremes(&codes[3 * i], grid, n);
    errs[cell].push_back(static_cast<float>(ha));
    exact_errs[cell].push_back(static_cast<float>(he));
    // A luminance at PQ signal 0.5 gives 511.5 / 32, hence band 15, printed as 480..512. The cap
    // keeps the index inside the 40 bands.
    const size_t band = std::min<size_t>(39, static_cast<size_t>(1023.0 * pq_signal(y) / 32.0));
    by_light[band].push_back(static_cast<float>(ha));
    by_light_exact[band].push_back(static_cast<float>(he));
  }
  // Takes its argument by value because it sorts, which leaves the stored errors in order. The
  // rank is rounded down without interpolation: 200 values give index 189. An empty set gives 0.
  auto p95 = [](std::vector<float> v) {
    if (v.empty()) return 0.0f;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(0.95 * static_cast<double>(v.size() - 1))];
  };
  auto over = [](const std::vector<float>& v, float x) {
    size_t k = 0;
    for (float e : v) k += e > x;
    return k;
  };
  std::printf("cells (largest, smallest): pixels, LUT p95, steps p95, LUT > 10 deg\n");
  for (size_t h = 0; h + 1 < n; ++h)
    for (size_t l = 0; l + 1 < n; ++l) {
      const auto& v = errs[h * n + l];
      // With fewer than 200 pixels, under ten or so values lie beyond the 95th percentile, too few
      // for a steady figure.
      if (v.size() < 200) continue;
      std::printf("  hi %2zu [%4u..%4u] lo %2zu [%4u..%4u]: %7zu  %5.1f  %5.1f  %6zu\n", h, grid.points[h][0],
                  grid.points[h + 1][0], l, grid.points[l][0], grid.points[l + 1][0], v.size(), p95(v),
                  p95(exact_errs[h * n + l]), over(v, 10.0f));
    }
  std::printf("by source luminance (10-bit PQ codes): pixels, LUT p95, steps p95, LUT > 10 deg\n");
  for (size_t b = 0; b < 40; ++b)
    if (by_light[b].size() >= 200)
      std::printf("  %4zu..%4zu: %7zu  %5.1f  %5.1f  %6zu\n", 32 * b, 32 * b + 32, by_light[b].size(), p95(by_light[b]),
                  p95(by_light_exact[b]), over(by_light[b], 10.0f));
}

// CIELAB C*/L* of linear BT.2020 light at its own luminance, as fidelity
// reckons it.
double saturation_of(const double rgb[3]) {
  // Linear BT.2020 to CIE XYZ. The rows sum to about 0.9505, 1 and 1.0891, close to the white
  // divisors used below, so a grey comes out with almost no chroma.
  static const double m[3][3] = {{0.636958, 0.144617, 0.168881}, {0.262700, 0.677998, 0.059302}, {0.0, 0.028073, 1.060985}};
  double xyz[3];
  for (int r = 0; r < 3; ++r) xyz[r] = m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2];
  // Guards the divisions by Y below; the caller in turn leaves out a source pixel whose saturation
  // is 0.
  if (!(xyz[1] > 0.0)) return 0.0;
  // The CIELAB curve: a cube root with a straight foot. The two branches meet at 6/29, and a
  // negative ratio from an out-of-gamut colour takes the straight one.
  const auto f = [](double t) {
    const double foot = 6.0 / 29.0;
    return t > foot * foot * foot ? std::cbrt(t) : t / (3.0 * foot * foot) + 4.0 / 29.0;
  };
  const double a = 500.0 * (f(xyz[0] / xyz[1] / 0.95047) - 1.0), b = 200.0 * (1.0 - f(xyz[2] / xyz[1] / 1.08883));
  return std::hypot(a, b) / 100.0;
}

// The bright saturated pixels' saturation kept, LUT and steps, by the
// cells of their largest and smallest component.
void saturation_cells(const std::vector<float>& codes, const std::vector<float>& lut_light,
                      const std::vector<float>& exact_light, const DynamicGrid& grid, size_t n, double peak) {
  std::vector<std::vector<float>> a(n * n), e(n * n);
  const size_t pixels = codes.size() / 3;
  for (size_t i = 0; i < pixels; ++i) {
    double src[3], p3[3];
    for (int c = 0; c < 3; ++c) src[c] = pq_light(codes[3 * i + c] / velmora::kLargestGridCode);
    const double mx = std::max({src[0], src[1], src[2]});
    bt2020_to_p3(src, p3);
    // The tolerance scales with the pixel's largest component, so dark and bright pixels are
    // judged alike and rounding at the gamut edge does not count as outside.
    const bool outside = std::min({p3[0], p3[1], p3[2]}) < -1e-3 * mx;
    if (!(mx > peak) && !outside) continue;
    const Ictcp from = ictcp_of_bt2020(src);
    const double y = 0.2627 * src[0] + 0.678 * src[1] + 0.0593 * src[2];
    if (!(std::hypot(from.ct, from.cp) > kHueChromaFloor && y >= kHueLuminanceFloor)) continue;
    const double s0 = saturation_of(src);
    // The source saturation is the divisor of both ratios below.
    if (!(s0 > 0)) continue;
    double la[3], le[3];
    const float fa[3] = {float(lut_light[3 * i] * peak), float(lut_light[3 * i + 1] * peak), float(lut_light[3 * i + 2] * peak)};
    const float fe[3] = {float(exact_light[3 * i] * peak), float(exact_light[3 * i + 1] * peak), float(exact_light[3 * i + 2] * peak)};
    // The mapped light has Display P3 primaries, while saturation_of expects BT.2020, so it is
    // converted back first.
    p3_to_bt2020(fa, la);
    p3_to_bt2020(fe, le);
    const size_t cell = cell_of_extremes(&codes[3 * i], grid, n);
    // A ratio of 1 means the saturation was kept; below 1 the pixel was washed out, above 1 it
    // gained.
    a[cell].push_back(float(saturation_of(la) / s0));
    e[cell].push_back(float(saturation_of(le) / s0));
  }
  // For an even count this is the upper of the two middle values. The copy is needed because
  // nth_element reorders it.
  auto median = [](std::vector<float> v) {
    if (v.empty()) return 0.0f;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  std::printf("bright saturated by cells (largest, smallest): pixels, LUT median, steps median\n");
  for (size_t h = 0; h + 1 < n; ++h)
    for (size_t l = 0; l + 1 < n; ++l)
      if (a[h * n + l].size() >= 1000)
        std::printf("  hi %2zu [%4u..%4u] lo %2zu [%4u..%4u]: %7zu  %.3f  %.3f\n", h, grid.points[h][0], grid.points[h + 1][0], l,
                    grid.points[l][0], grid.points[l + 1][0], a[h * n + l].size(), median(a[h * n + l]), median(e[h * n + l]));
}

// Node factors c[i] (i = 0 .. n-1) minimising the squared relative error
// of the linear interpolation of f between the nodes, f sampled inside
// every cell: sum over cells and samples of ((1-t) c_j f_j + t c_j+1 f_j+1) / f(x) - 1)^2.
std::vector<double> node_factors(const DynamicGrid& grid, size_t n, const std::function<double(double)>& f) {
  const int samples = 32;
  std::vector<double> fn(n), diag(n, 0.0), off(n, 0.0), rhs(n, 0.0);
  // The unscaled node values; the factors solved for below multiply these.
  for (size_t i = 0; i < n; ++i) fn[i] = f(grid.points[i][0]);
  for (size_t j = 0; j + 1 < n; ++j) {
    const double a = grid.points[j][0], b = grid.points[j + 1][0];
    for (int s = 0; s < samples; ++s) {
      // Samples sit at the middle of 32 equal slices, so t runs from 1/64 to 63/64 and never falls
      // on a node.
      const double t = (s + 0.5) / samples, y = f(a + t * (b - a));
      if (!(y > 0)) continue;
      // Shares of the two nodes in the interpolated value, relative to the true one. If f is 1 and
      // 4 at the nodes and 2 halfway, u = 0.25 and v = 1: plain interpolation reads 25 % high,
      // which factors below 1 pull down.
      const double u = (1 - t) * fn[j] / y, v = t * fn[j + 1] / y;
      diag[j] += u * u;
      diag[j + 1] += v * v;
      // A sample touches only two neighbouring nodes, so the normal equations are symmetric and
      // tridiagonal: one off-diagonal array serves both sides.
      off[j] += u * v;
      rhs[j] += u;
      rhs[j + 1] += v;
    }
  }
  // Node 0 (no light) keeps factor 1; solve the tridiagonal rest.
  std::vector<double> c(n, 1.0), cp(n, 0.0), dp(n, 0.0);
  // When f is 0 at node 0, that node adds nothing to its own equation and its diagonal stays 0.
  // Starting at node 1 avoids dividing by it.
  size_t first = fn[0] > 0 ? 0 : 1;
  // Forward elimination: each row removes its link to the row before it, so rows must be taken in
  // rising order.
  for (size_t i = first; i < n; ++i) {
    const double lower = i > first ? off[i - 1] : 0.0;
    const double m = diag[i] - lower * (i > first ? cp[i - 1] : 0.0);
    cp[i] = off[i] / m;
    dp[i] = (rhs[i] - lower * (i > first ? dp[i - 1] : 0.0)) / m;
  }
  // Back substitution from the last node down. The decrement inside the condition lets the
  // unsigned index stop at first without wrapping.
  for (size_t i = n; i-- > first;) c[i] = dp[i] - (i + 1 < n ? cp[i] * c[i + 1] : 0.0);
  return c;
}

}  // namespace

// Maps the chosen frame once through the exact steps as the reference, then builds and measures
// one LUT for each grid line read. Returns 2 when arguments are missing and 1 when the file ends
// before the frame.
int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FILE FRAME PEAK [METADATA]\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const size_t frame = std::strtoul(argv[2], nullptr, 10);
  const double peak = std::atof(argv[3]);
  Io io{std::cout, std::cerr};
  // Without a METADATA argument the picture file itself supplies the metadata.
  const DecodedInput metadata = display_metadata(argc > 4 ? argv[4] : file, io);
  Display display;
  display.peak = static_cast<float>(peak);
  display.mode = velmora::PictureMode::enhanced;
  display.grid_design = velmora::GridDesign::accurate;
  // Must equal n below, since a "library" line uses the grid made for this size with n rows.
  display.grid_size = 17;
  FrameMappings mappings(metadata, display);
  const std::shared_ptr<const FrameMapping> map = mappings.of_frame(frame);

  PictureSource source(file, 4);
  Picture picture;
  // Frames count from 0 and are read in sequence, so frame 3 takes four reads; the last one stays
  // in picture.
  for (size_t k = 0; k <= frame; ++k)
    if (!source.next(&picture)) return 1;
  const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
  std::vector<float> codes(3 * pixels);
  for (int y = 0; y < picture.height; ++y)
    picture_codes(picture, y, 0, picture.width, &codes[3 * static_cast<size_t>(y) * static_cast<size_t>(picture.width)]);

  const double scene_peak =
      velmora::normalised_to_cd_m2(velmora::maxscl_to_normalised(map->statistics.scene_peak));
  // The second value is never below the display's peak, even for a frame darker than the display.
  const FidelityThresholds t{peak, std::max(peak, scene_peak)};
  // Starts as the codes and is overwritten with mapped light. It does not depend on the grid, so
  // one pass serves all candidates.
  std::vector<float> exact = codes;
  {
    const size_t parts = 64;
    run_parallel(parts, kThreads, [&](size_t p) {
      const size_t a = p * pixels / parts, b = (p + 1) * pixels / parts;
      map_codes(*map, Mapping::exact, &exact[3 * a], b - a);
    });
  }
  print("steps", measure(codes, exact, t));
  if (std::getenv("PROBE_HISTOGRAM") != nullptr) {
    // Codes of the pixels' largest, middle and smallest components, by 128.
    std::vector<size_t> h[3] = {std::vector<size_t>(32), std::vector<size_t>(32), std::vector<size_t>(32)};
    for (size_t i = 0; i < pixels; ++i) {
      float v[3] = {codes[3 * i], codes[3 * i + 1], codes[3 * i + 2]};
      std::sort(v, v + 3);
      // The sort is ascending, so 2 - c puts the largest component in h[0]. Code 1000 falls in bin
      // 7, printed as 896. Negative codes are raised to 0 first because they cannot be converted
      // to an unsigned index.
      for (int c = 0; c < 3; ++c) h[c][std::min<size_t>(31, static_cast<size_t>(std::max(0.0f, v[2 - c])) / 128)]++;
    }
    for (size_t b = 0; b < 32; ++b) std::printf("  %4zu: %8zu %8zu %8zu\n", 128 * b, h[0][b], h[1][b], h[2][b]);
  }

  const size_t n = 17;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    // A fresh copy for each line, so one candidate never carries over into the next; "library"
    // uses it as it is.
    DynamicGrid grid = map->lut.grid;
    std::string word;
    in >> word;
    if (word == "rising") {
      double r = 1.9;
      in >> r;
      // There are n - 1 steps and so n - 2 ratios between them; this root makes the last step r
      // times the first.
      const double q = std::pow(r, 1.0 / (n - 2));
      double sum = 0, w = 1;
      std::vector<double> acc(n, 0.0);
      for (size_t i = 1; i < n; ++i, w *= q) acc[i] = (sum += w);
      // Scaling by the total pins the ends to 0 and 4095. With R = 1 the 16 steps are equal and
      // node 1 is 255.94, rounded to 256.
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) grid.points[i][c] = static_cast<uint32_t>(std::lround(4095.0 * acc[i] / sum));
    } else if (word != "library") {
      // The first code was already consumed as the word, so it is put in front of the rest.
      std::vector<double> v{std::atof(word.c_str())};
      double x;
      while (in >> x) v.push_back(x);
      if (v.size() != n && v.size() != 3 * n) {
        std::printf("skipped: %zu codes\n", v.size());
        continue;
      }
      // A single row is repeated for the three channels; otherwise the rows follow one another, so
      // with n = 17 node 2 of G is v[19].
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
          grid.points[i][c] = static_cast<uint32_t>(std::lround(v.size() == n ? v[i] : v[c * n + i]));
    }
    Lut lut = lut_through_steps(*map, grid);
    // Unset or 0 leaves the LUT as built. 2 scales every component by the factors fitted to the
    // shown light, 3 does so only for the largest, and other values use the factors of the source
    // light throughout.
    const int correct = std::getenv("PROBE_CORRECT") ? std::atoi(std::getenv("PROBE_CORRECT")) : 0;
    if (correct != 0) {
      const auto light = [](double code) { return pq_light(code / velmora::kLargestGridCode); };
      // The tone response of the steps, taken from the green output of a grey with this code.
      const auto shown = [&](double code) {
        float rgb[3] = {float(code), float(code), float(code)};
        map_codes(*map, Mapping::exact, rgb, 1);
        return double(rgb[1]);
      };
      const std::vector<double> cl = node_factors(grid, n, light), co = node_factors(grid, n, shown);
      if (std::getenv("PROBE_VERBOSE")) {
        for (size_t i = 0; i < n; ++i) std::printf(" %.4f/%.4f", cl[i], co[i]);
        std::printf("\n");
      }
      for (size_t b = 0; b < n; ++b)
        for (size_t g = 0; g < n; ++g)
          for (size_t r = 0; r < n; ++r) {
            // R runs fastest, then G, then B: r = 2, g = 1, b = 0 is entry 19.
            const size_t at = (b * n + g) * n + r, index[3] = {r, g, b};
            size_t top = 0;
            for (int c = 1; c < 3; ++c)
              if (index[c] > index[top]) top = c;
            for (int c = 0; c < 3; ++c) {
              // Compares node indices, so in mode 3 every component tied with the largest gets the
              // shown-light factor too, and a grey node is scaled evenly.
              const bool use_shown = correct == 2 || (correct == 3 && index[c] == index[top]);
              lut.planes[c][at] = static_cast<float>(lut.planes[c][at] * (use_shown ? co[index[c]] : cl[index[c]]));
            }
          }
    }
    // Made only after the optional correction has finished changing the planes.
    const LutLookup lookup(lut);
    const std::vector<float> light = through(lookup, codes);
    std::printf("grid:");
    for (size_t i = 0; i < n; ++i) std::printf(" %u", grid.points[i][0]);
    std::printf("\n");
    print("lut", measure(codes, light, t));
    {
      // ΔE_ITP of the LUT against the steps, as lut-error reckons it.
      double sum = 0.0;
      std::vector<float> de(pixels);
      for (size_t i = 0; i < pixels; ++i) {
        const float a[3] = {float(light[3 * i] * peak), float(light[3 * i + 1] * peak), float(light[3 * i + 2] * peak)};
        const float e[3] = {float(exact[3 * i] * peak), float(exact[3 * i + 1] * peak), float(exact[3 * i + 2] * peak)};
        de[i] = static_cast<float>(delta_e_itp(ictcp_of_p3(a), ictcp_of_p3(e)));
        sum += de[i];
      }
      // Sorting puts the maximum last and the 99th percentile at index pixels * 99 / 100, 990 of
      // 1000. Unlike the hue tables, this counts every pixel of the frame.
      std::sort(de.begin(), de.end());
      std::printf("de mean %.3f p99 %.3f max %.3f\n", sum / static_cast<double>(pixels), de[pixels * 99 / 100], de[pixels - 1]);
    }
    if (std::getenv("PROBE_CELLS") != nullptr) cells(codes, light, exact, grid, n, peak);
    if (std::getenv("PROBE_SATURATION") != nullptr) saturation_cells(codes, light, exact, grid, n, peak);
    // Pushes out each grid's figures before the next line is read, so a program feeding grids
    // through a pipe can react to them.
    std::fflush(stdout);
  }
  return 0;
}
