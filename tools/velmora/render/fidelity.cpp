/*
 * Measures how a displayed picture departs from its source, one pixel at a time.
 * FidelityFigures::add brings source codes and picture both to absolute light in cd/m2, sorts the
 * pixel by brightness and gamut, and files hue shifts, ratios and luminance codes in the
 * StepHistograms that apply. These keep only counts, so separately filled figures can be merged
 * and percentiles read at the end. Nothing here locks: parallel callers need their own
 * FidelityFigures each.
 */
#include "render/fidelity.h"

#include <algorithm>
#include <cmath>

#include "host/pq_curve.h"
#include "render/delta_e_itp.h"

namespace velmora_cli {

namespace {

constexpr double kPi = 3.14159265358979323846;
// BT.2020 luminance weights.
constexpr double kKr = 0.2627, kKb = 0.0593, kKg = 1.0 - kKr - kKb;
// A source component this far below 0 (relative to its largest) in
// Display P3 is outside it; less is the codes' rounding.
constexpr double kOutsideP3 = 1e-3;
constexpr double kTenBitCodes = 1023.0;

double luminance(const double rgb[3]) { return kKr * rgb[0] + kKg * rgb[1] + kKb * rgb[2]; }

// Linear BT.2020 to CIE XYZ, and the D65 white's X and Z (Y = 1).
constexpr double kBt2020ToXyz[3][3] = {{0.636958, 0.144617, 0.168881}, {0.262700, 0.677998, 0.059302},
                                       {0.000000, 0.028073, 1.060985}};
constexpr double kWhiteX = 0.95047, kWhiteZ = 1.08883;

// CIELAB C*ab / L* of linear BT.2020 light scaled to its own luminance
// (L* = 100 there): a measure of saturation that does not move with the
// light's level, where ICtCp's C / I does (the same red has C / I 0.37 at
// 10000 cd/m2 and 0.86 at 10). 0 for no light.
double saturation_of(const double rgb[3]) {
  double xyz[3];
  for (int r = 0; r < 3; ++r) xyz[r] = kBt2020ToXyz[r][0] * rgb[0] + kBt2020ToXyz[r][1] * rgb[1] + kBt2020ToXyz[r][2] * rgb[2];
  // Written as a negation so that a NaN luminance also returns 0; it keeps the divisions by Y
  // below off zero too.
  if (!(xyz[1] > 0.0)) return 0.0;
  // At Y = 1 CIELAB's f(Y / Yn) is 1; f is the cube root above its
  // linear foot, which only colours far from white reach.
  const auto f = [](double t) {
    constexpr double kFoot = 6.0 / 29.0;
    // The two branches meet at t = (6/29)^3, about 0.00886, where both give 6/29, so saturation
    // has no jump there.
    return t > kFoot * kFoot * kFoot ? std::cbrt(t) : t / (3.0 * kFoot * kFoot) + 4.0 / 29.0;
  };
  const double a = 500.0 * (f(xyz[0] / xyz[1] / kWhiteX) - 1.0);
  const double b = 200.0 * (1.0 - f(xyz[2] / xyz[1] / kWhiteZ));
  return std::hypot(a, b) / 100.0;
}
double pq_codes(double cd_m2) { return kTenBitCodes * pq_signal(cd_m2); }

double hue_of(const Ictcp& c) { return std::atan2(c.cp, c.ct) * (180.0 / kPi); }
// Hues come from atan2 and lie in -180 to 180 degrees, so the plain difference can reach 360. It
// is folded to the shorter way round: 170 and -170 differ by 340, which becomes 20.
double hue_difference(double a, double b) {
  double d = std::fabs(a - b);
  return d > 180.0 ? 360.0 - d : d;
}

}  // namespace

// One step more than the range needs: the last collects everything from `top` upwards. With step
// 0.5 and top 2 there are 5 counts, and index 4 takes 2.0 and above.
StepHistogram::StepHistogram(double step, double top)
    : step_(step), counts_(static_cast<size_t>(std::ceil(top / step)) + 1, 0) {}

void StepHistogram::add(double v) {
  // fmax returns its other argument for a NaN, so NaN and negative values both count in step 0.
  const double at = std::fmax(v, 0.0) / step_;
  const size_t last = counts_.size() - 1;
  // The comparison is made in double before the cast, because converting an infinite or huge value
  // to size_t would be undefined.
  counts_[at < static_cast<double>(last) ? static_cast<size_t>(at) : last] += 1;
  ++count_;
}

// Both histograms must have been built with the same step and top: the loop runs over this one's
// size and adds index to index.
void StepHistogram::merge(const StepHistogram& other) {
  for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
  count_ += other.count_;
}

double StepHistogram::percentile(double p) const {
  if (count_ == 0) return 0.0;
  // Rank 1 is the least, so percentile 0 gives the smallest value's step. With 3 values in step 0
  // and 1 in step 2, p = 75 has rank 3 and gives 0.5 steps; p = 76 has rank 4 and gives 2.5 steps.
  const auto rank = std::max<uint64_t>(1, static_cast<uint64_t>(std::ceil(p / 100.0 * static_cast<double>(count_))));
  uint64_t seen = 0;
  for (size_t i = 0; i < counts_.size(); ++i) {
    seen += counts_[i];
    if (seen >= rank) return (static_cast<double>(i) + 0.5) * step_;
  }
  return (static_cast<double>(counts_.size()) - 0.5) * step_;
}

// Shifts cannot exceed 180 degrees. Ratios can exceed their tops of 8 and 4, and then count in the
// last step, so a percentile there means "at least about this much".
FidelityFigures::FidelityFigures()
    : hue_above_peak(0.05, 180.0),
      hue_outside_p3(0.05, 180.0),
      highlight_source(0.05, kTenBitCodes),
      highlight_picture(0.05, kTenBitCodes),
      shadow_ratio(0.0005, 8.0),
      saturation_fits(0.001, 4.0),
      saturation_bright(0.001, 4.0),
      largest_component(0.0005, 1.0) {}

FidelityFigures::Luminances FidelityFigures::add(const FidelityThresholds& t, const float codes[3],
                                                 const float picture[3]) {
  ++pixels;
  double source[3];
  for (int c = 0; c < 3; ++c) source[c] = pq_light(codes[c] / velmora::kLargestGridCode);
  const float shown[3] = {static_cast<float>(picture[0] * t.display_peak),
                          static_cast<float>(picture[1] * t.display_peak),
                          static_cast<float>(picture[2] * t.display_peak)};
  double shown_bt2020[3];
  p3_to_bt2020(shown, shown_bt2020);
  const double source_y = luminance(source), picture_y = luminance(shown_bt2020);
  const double source_max = std::max({source[0], source[1], source[2]});

  double in_p3[3];
  bt2020_to_p3(source, in_p3);
  const double p3_max = std::max({in_p3[0], in_p3[1], in_p3[2]});
  // The tolerance grows with the pixel: at a largest component of 1000 cd/m2, a Display P3
  // component must fall below -1 cd/m2 to count as outside.
  const bool outside = std::min({in_p3[0], in_p3[1], in_p3[2]}) < -kOutsideP3 * source_max;
  const bool above = source_max > t.display_peak;
  if (p3_max > t.display_peak) ++source_above_peak;
  const Ictcp from = ictcp_of_bt2020(source);
  const bool coloured = std::hypot(from.ct, from.cp) > kHueChromaFloor && source_y >= kHueLuminanceFloor;
  if ((above || outside) && coloured) {
    const Ictcp to = ictcp_of_p3(shown);
    const double shift = hue_difference(hue_of(from), hue_of(to));
    if (above) hue_above_peak.add(shift);
    if (outside) hue_outside_p3.add(shift);
  }
  if (coloured) {
    const double source_saturation = saturation_of(source);
    if (source_saturation > 0.0) {
      const double ratio = saturation_of(shown_bt2020) / source_saturation;
      // A pixel that is neither above nor outside may still have a Display P3 component over the
      // peak, since the matrix can raise the largest one. Such a pixel belongs to neither group
      // and is left out.
      if (above || outside) saturation_bright.add(ratio);
      else if (p3_max <= t.display_peak) saturation_fits.add(ratio);
    }
  }
  const double shown_max = std::max({shown[0], shown[1], shown[2]});
  largest_component.add(shown_max / t.display_peak);
  // Half a code below the peak's own: for 1000 cd/m2, about code 769.1, pixels count from about
  // 768.6.
  const double top_codes = pq_codes(t.display_peak) - 0.5;
  if (pq_codes(shown_max) >= top_codes) ++at_peak;
  if (source_y > t.highlight_from) {
    highlight_source.add(pq_codes(source_y));
    highlight_picture.add(pq_codes(picture_y));
  }
  // Black source pixels are left out, as the ratio would divide by zero. With a 1000 cd/m2 peak,
  // shadows are those below 50 cd/m2.
  if (source_y > 0.0 && source_y < kShadowShare * t.display_peak) shadow_ratio.add(picture_y / source_y);
  return {source_y, picture_y};
}

// Every counter and histogram has to be listed here; one left out would silently lose the other
// part's pixels.
void FidelityFigures::merge(const FidelityFigures& o) {
  pixels += o.pixels;
  hue_above_peak.merge(o.hue_above_peak);
  hue_outside_p3.merge(o.hue_outside_p3);
  at_peak += o.at_peak;
  highlight_source.merge(o.highlight_source);
  highlight_picture.merge(o.highlight_picture);
  shadow_ratio.merge(o.shadow_ratio);
  saturation_fits.merge(o.saturation_fits);
  saturation_bright.merge(o.saturation_bright);
  largest_component.merge(o.largest_component);
  source_above_peak += o.source_above_peak;
}

}  // namespace velmora_cli
