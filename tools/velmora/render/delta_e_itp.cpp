/*
 * Converts linear light to ICtCp, measures the difference between two such colours and gathers
 * many differences into figures that can be merged. Display P3 light is first brought to BT.2020,
 * so both kinds of input share one path to ICtCp. ErrorFigures keeps a histogram for the
 * percentile beside a running count, sum and maximum; LevelFigures holds one for all pixels and
 * one for each light level.
 */
#include "render/delta_e_itp.h"

#include <algorithm>
#include <cmath>

#include "render/lut_lookup.h"
#include "host/pq_curve.h"

namespace velmora_cli {

namespace {
// Display P3 (D65) to BT.2020 primaries, linear light.
constexpr double kP3ToBt2020[3][3] = {{0.7538330, 0.1985974, 0.0475696},
                                      {0.0457438, 0.9417772, 0.0124789},
                                      {-0.0012103, 0.0176017, 0.9836086}};
// BT.2020 to LMS, and L'M'S' to I, Ct, Cp (BT.2100), in 4096ths.
constexpr double kRgbToLms[3][3] = {{1688, 2146, 262}, {683, 2951, 462}, {99, 309, 3688}};
// The first row adds up to 4096 and the other two to 0, so equal L'M'S' values give Ct = Cp = 0:
// greys carry no chroma.
constexpr double kLmsToIctcp[3][3] = {{2048, 2048, 0}, {6610, -13613, 7003}, {17933, -17390, -543}};
constexpr double kScale = 720.0;
// Histogram steps of ΔE and how far they reach.
constexpr double kStep = 0.01;
// 10000 steps of 0.01 reach a difference of 100; anything from there on shares one extra count.
constexpr size_t kSteps = 10000;
}  // namespace

void p3_to_bt2020(const float rgb[3], double bt2020[3]) {
  for (int r = 0; r < 3; ++r)
    bt2020[r] = kP3ToBt2020[r][0] * rgb[0] + kP3ToBt2020[r][1] * rgb[1] + kP3ToBt2020[r][2] * rgb[2];
}

void bt2020_to_p3(const double bt2020[3], double p3[3]) {
  struct Inverse {
    double m[3][3];
  };
  // Inverted once, on the first call, from the forward matrix itself, so the two directions cannot
  // drift apart if the constants change.
  static const Inverse inverse = [] {
    const auto& a = kP3ToBt2020;
    Inverse v{};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // The cofactor of (c, r), over the determinant.
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        // The cyclic indices already carry the cofactor's sign, so no separate alternating factor
        // is needed.
        v.m[r][c] = (a[r1][c1] * a[r2][c2] - a[r1][c2] * a[r2][c1]) / det;
      }
    return v;
  }();
  for (int r = 0; r < 3; ++r)
    p3[r] = inverse.m[r][0] * bt2020[0] + inverse.m[r][1] * bt2020[1] + inverse.m[r][2] * bt2020[2];
}

Ictcp ictcp_of_p3(const float rgb[3]) {
  double bt2020[3];
  p3_to_bt2020(rgb, bt2020);
  return ictcp_of_bt2020(bt2020);
}

Ictcp ictcp_of_bt2020(const double bt2020[3]) {
  double lms[3], out[3];
  // The mix is made in linear light and PQ applied afterwards to each of L, M and S. Each row's
  // weights add up to 4096, so a grey gives three equal values.
  for (int r = 0; r < 3; ++r)
    lms[r] = pq_signal((kRgbToLms[r][0] * bt2020[0] + kRgbToLms[r][1] * bt2020[1] + kRgbToLms[r][2] * bt2020[2]) / 4096.0);
  for (int r = 0; r < 3; ++r)
    out[r] = (kLmsToIctcp[r][0] * lms[0] + kLmsToIctcp[r][1] * lms[1] + kLmsToIctcp[r][2] * lms[2]) / 4096.0;
  return {out[0], out[1], out[2]};
}

double delta_e_itp(const Ictcp& a, const Ictcp& b) {
  const double di = a.i - b.i, dt = 0.5 * (a.ct - b.ct), dp = a.cp - b.cp;
  return kScale * std::sqrt(di * di + dt * dt + dp * dp);
}

const char* light_level_name(int level) {
  static const char* const kNames[kLightLevels] = {"below 1 cd/m2", "1 to 10 cd/m2", "10 to 100 cd/m2",
                                                   "above 100 cd/m2"};
  return kNames[level];
}

// A value on a boundary goes to the upper level at 1 and 10, but exactly 100 stays in the 10 to
// 100 level.
LightLevel light_level_of(double cd_m2) {
  if (cd_m2 < 1.0) return kBelow1;
  if (cd_m2 < 10.0) return kFrom1To10;
  if (cd_m2 <= 100.0) return kFrom10To100;
  return kAbove100;
}

LightLevel source_light_level(const float codes[3]) {
  // BT.2020 luma weights.
  constexpr double kKr = 0.2627, kKb = 0.0593, kKg = 1.0 - kKr - kKb;
  return light_level_of(kKr * pq_light(codes[0] / kLargestGridCode) + kKg * pq_light(codes[1] / kLargestGridCode) +
                        kKb * pq_light(codes[2] / kLargestGridCode));
}

ErrorFigures::ErrorFigures() : steps_(kSteps + 1, 0) {}

void ErrorFigures::add(double delta_e) {
  const double at = delta_e / kStep;
  // The comparison comes before the cast, so a value too large for size_t goes to the last count
  // and is never converted.
  steps_[at < static_cast<double>(kSteps) ? static_cast<size_t>(at) : kSteps] += 1;
  ++count_;
  sum_ += delta_e;
  max_ = std::max(max_, delta_e);
}

void ErrorFigures::merge(const ErrorFigures& other) {
  for (size_t i = 0; i <= kSteps; ++i) steps_[i] += other.steps_[i];
  count_ += other.count_;
  sum_ += other.sum_;
  max_ = std::max(max_, other.max_);
}

double ErrorFigures::percentile_99() const {
  if (count_ == 0) return 0.0;
  // Rounds up in integers: 150 differences give (14850 + 99) / 100 = 149, as 148.5 must become a
  // whole rank.
  const uint64_t rank = (count_ * 99 + 99) / 100;  // the smallest with 99 % at or below it
  uint64_t seen = 0;
  for (size_t i = 0; i < kSteps; ++i) {
    seen += steps_[i];
    // The step's upper edge can lie above every value seen. A lone 0.123 falls in step 12, whose
    // edge is 0.13, and the limit returns 0.123.
    if (seen >= rank) return std::min(max_, static_cast<double>(i + 1) * kStep);
  }
  return max_;
}

void LevelFigures::merge(const LevelFigures& other) {
  all.merge(other.all);
  for (int l = 0; l < kLightLevels; ++l) level[l].merge(other.level[l]);
}

}  // namespace velmora_cli
