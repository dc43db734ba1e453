#include "render/light_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include "host/pq_curve.h"
#include "render/frame_mapping.h"
#include "render/ycbcr_codes.h"

namespace velmora_cli {

namespace {

// Luma codes above the range's black still taken as black.
constexpr int kBlackLumaCodes = 4;

// Rows of a picture whose maxRGB is summed apart (see measure_light).
constexpr int kRowsPerBand = 16;

// The transfer function at 2^16 + 1 points of the signal.
constexpr int kTableSteps = 1 << 16;

// Built on the first call and then shared. Initialization of a function's static is thread-safe,
// so bands that arrive together wait for one build. The extra point at the end gives the last cell
// an upper neighbour.
const std::vector<double>& light_table() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kTableSteps + 1);
    for (int i = 0; i <= kTableSteps; ++i) t[i] = pq_light(static_cast<double>(i) / kTableSteps);
    return t;
  }();
  return table;
}

// Clamps before the cast, since converting a negative or too large double to an unsigned integer
// is undefined. For example, 12.34 cd/m2 becomes step 123.
uint32_t to_steps(double cd_m2) {
  const double steps = std::round(cd_m2 * kLightStepsPerCdM2);
  return steps <= 0 ? 0 : steps >= kLargestLightStep ? kLargestLightStep : static_cast<uint32_t>(steps);
}

// The table's light at `position` (0 to kTableSteps), linearly
// interpolated.
double table_light(const double* table, double position) {
  // At position kTableSteps the cell is held at the last one and the fraction becomes 1, which
  // yields the final point without reading past the table.
  const int i = std::min(static_cast<int>(position), kTableSteps - 1);
  return table[i] + (table[i + 1] - table[i]) * (position - i);
}

// The transfer function rises, so the largest component in light is the
// largest in code: one conversion a pixel, and per component only the
// largest code is kept. Counts and largest codes go into `s`; the rows'
// sum of maxRGB is returned.
double measure_rows(const Picture& p, const PixelWindow& w, int row0, int row1, LightStatistics& s, float largest[3]) {
  const double* table = light_table().data();
  const double position_of_code = kTableSteps / static_cast<double>(kLargestCode);
  uint64_t* histogram = s.histogram.data();
  std::vector<float> codes(3 * static_cast<size_t>(w.width));
  double sum = 0;
  for (int y = row0; y < row1; ++y) {
    picture_codes(p, y, w.x, w.x + w.width, codes.data());
    for (int x = 0; x < w.width; ++x) {
      const float* rgb = codes.data() + 3 * static_cast<size_t>(x);
      for (int c = 0; c < 3; ++c) largest[c] = std::max(largest[c], rgb[c]);
      const float top = std::max(rgb[0], std::max(rgb[1], rgb[2]));
      const double max_rgb = table_light(table, static_cast<double>(top) * position_of_code);
      sum += max_rgb;
      // maxRGB is at most 10000 cd/m2: the step is in range.
      ++histogram[static_cast<uint32_t>(max_rgb * kLightStepsPerCdM2 + 0.5)];
    }
  }
  s.pixels += static_cast<uint64_t>(row1 - row0) * static_cast<uint64_t>(w.width);
  return sum;
}

}  // namespace

// An empty window has no place of its own and must not pull the corner towards 0,0, so the other
// one is returned. Otherwise the outer edges are joined: x 0 width 100 with x 20 width 100 gives x
// 0 width 120.
PixelWindow joined(const PixelWindow& a, const PixelWindow& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return PixelWindow{x0, y0, x1 - x0, y1 - y0};
}

// Keeps the first and last lit row and the outermost lit columns. For limited range the threshold
// is 64 + 4 = 68, so luma 68 is still black and 69 is lit.
PixelWindow lit_window(const Picture& p) {
  // Bars are coded black; compression leaves them a code or two above it.
  const int black = (p.full_range ? 0 : 64) + kBlackLumaCodes;
  // The column bounds start beyond the opposite edges, so the first lit row replaces both.
  int first_row = -1, last_row = -1, first_col = p.width, last_col = -1;
  for (int y = 0; y < p.height; ++y) {
    const uint16_t* row = p.luma.data() + static_cast<size_t>(y) * static_cast<size_t>(p.width);
    int lo = -1, hi = -1;
    for (int x = 0; x < p.width; ++x)
      if (row[x] > black) {
        if (lo < 0) lo = x;
        hi = x;
      }
    if (lo < 0) continue;
    if (first_row < 0) first_row = y;
    last_row = y;
    first_col = std::min(first_col, lo);
    last_col = std::max(last_col, hi);
  }
  if (first_row < 0) return PixelWindow{};
  return PixelWindow{first_col, first_row, last_col - first_col + 1, last_row - first_row + 1};
}

double pq_light_fast(double signal) {
  return table_light(light_table().data(), std::min(std::max(signal, 0.0), 1.0) * kTableSteps);
}

void LightStatistics::add(const LightStatistics& o) {
  add_counts(o);
  sum_maxrgb += o.sum_maxrgb;
}

void LightStatistics::add_counts(const LightStatistics& o) {
  if (histogram.empty()) histogram.assign(kLargestLightStep + 1, 0);
  for (size_t i = 0; i < o.histogram.size(); ++i) histogram[i] += o.histogram[i];
  pixels += o.pixels;
  for (int c = 0; c < 3; ++c) max_component[c] = std::max(max_component[c], o.max_component[c]);
}

// Black adds nothing to the sum or the maxima, so only the counts change. The average still falls,
// because it divides by the larger pixel count.
void LightStatistics::add_black(uint64_t count) {
  if (histogram.empty()) histogram.assign(kLargestLightStep + 1, 0);
  histogram[0] += count;
  pixels += count;
}

// Walks the bins upwards until enough pixels are seen. With 10 pixels, 50 percent wants the 5th
// smallest and 99 percent the 10th; 0 percent is raised to rank 1, the smallest.
uint32_t LightStatistics::percentile(double percent) const {
  if (pixels == 0) return 0;
  // Nearest rank: the value of the ceil(p/100 * n)-th smallest pixel.
  const double rank = std::ceil(percent / 100.0 * static_cast<double>(pixels));
  const uint64_t wanted = std::max<uint64_t>(1, static_cast<uint64_t>(rank));
  uint64_t seen = 0;
  for (size_t i = 0; i < histogram.size(); ++i) {
    seen += histogram[i];
    if (seen >= wanted) return static_cast<uint32_t>(i);
  }
  return kLargestLightStep;
}

uint32_t LightStatistics::average() const {
  return pixels == 0 ? 0 : to_steps(sum_maxrgb / static_cast<double>(pixels));
}

// Takes pixels from the brightest bin down and only part of the last bin needed. With 2 pixels at
// step 1000 and 4 at step 500, 50 percent wants 3: (2 * 1000 + 1 * 500) / 3 gives 833.
uint32_t LightStatistics::average_of_brightest(double percent) const {
  if (pixels == 0) return 0;
  const uint64_t wanted =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(percent / 100.0 * static_cast<double>(pixels))));
  uint64_t taken = 0;
  double sum = 0;
  // The index is decremented inside the test, so the body sees the last bin first and bin 0 last
  // without the unsigned index wrapping.
  for (size_t i = histogram.size(); i-- > 0 && taken < wanted;) {
    const uint64_t n = std::min(histogram[i], wanted - taken);
    sum += static_cast<double>(n) * static_cast<double>(i);
    taken += n;
  }
  return static_cast<uint32_t>(std::lround(sum / static_cast<double>(taken)));
}

double LightStatistics::share_above(uint32_t step) const {
  if (pixels == 0) return 0;
  uint64_t above = 0;
  // Starts one bin higher, so pixels exactly at the step are not counted.
  for (size_t i = static_cast<size_t>(step) + 1; i < histogram.size(); ++i) above += histogram[i];
  return static_cast<double>(above) / static_cast<double>(pixels);
}

uint32_t LightStatistics::largest(int c) const { return to_steps(max_component[c]); }

LightStatistics measure_light(const Picture& picture, const PixelWindow& window, int threads) {
  // The sum of maxRGB is taken over bands of a fixed number of rows, added
  // in their order, so that it has the same bits on any number of threads:
  // the chunks of a film, measured on other machines, pool to one run's.
  const int bands = (window.height + kRowsPerBand - 1) / kRowsPerBand;
  const int workers = std::max(1, std::min(threads, bands));
  std::vector<double> band_sums(static_cast<size_t>(bands), 0.0);
  std::vector<LightStatistics> parts(static_cast<size_t>(workers));
  std::vector<std::array<float, 3>> largest(static_cast<size_t>(workers), std::array<float, 3>{0, 0, 0});
  auto work = [&](int t) {
    LightStatistics& s = parts[static_cast<size_t>(t)];
    s.histogram.assign(kLargestLightStep + 1, 0);
    for (int b = t; b < bands; b += workers) {
      const int row0 = window.y + b * kRowsPerBand, row1 = window.y + std::min(window.height, (b + 1) * kRowsPerBand);
      band_sums[static_cast<size_t>(b)] = measure_rows(picture, window, row0, row1, s, largest[static_cast<size_t>(t)].data());
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < workers; ++t) pool.emplace_back(work, t);
  work(0);
  for (std::thread& t : pool) t.join();
  const double* table = light_table().data();
  const double position_of_code = kTableSteps / static_cast<double>(kLargestCode);
  LightStatistics all;
  for (size_t t = 0; t < parts.size(); ++t) {
    for (int c = 0; c < 3; ++c)
      parts[t].max_component[c] = table_light(table, static_cast<double>(largest[t][static_cast<size_t>(c)]) * position_of_code);
    all.add_counts(parts[t]);
  }
  for (double s : band_sums) all.sum_maxrgb += s;
  return all;
}

}  // namespace velmora_cli
