// How far a display's picture departs from its source, pixel by pixel:
// what `velmora fidelity` prints. The source is taken as linear BT.2020
// light, the picture as the linear Display P3 light the display shows, both
// in ICtCp (BT.2100).
#ifndef VELMORA_TOOLS_RENDER_FIDELITY_H
#define VELMORA_TOOLS_RENDER_FIDELITY_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora_cli {

// Counts in fixed steps from 0, so that any number of values fits and
// parts merge in any order to the same figures.
class StepHistogram {
 public:
  StepHistogram(double step, double top);
  void add(double v);
  void merge(const StepHistogram& other);
  uint64_t count() const { return count_; }
  // The centre of the step holding the nearest-rank percentile `p` (0 to
  // 100); 0 when empty.
  double percentile(double p) const;

 private:
  double step_;
  std::vector<uint64_t> counts_;
  uint64_t count_ = 0;
};

// Which pixels each figure looks at.
struct FidelityThresholds {
  double display_peak;    // cd/m2
  double highlight_from;  // cd/m2: the larger of the display's and the scene's peak
};

// Hue shifts and saturation ratios count where the source's ICtCp chroma
// exceeds this and its luminance this many cd/m2: below them a hue is the
// codes' noise.
constexpr double kHueChromaFloor = 0.05;
constexpr double kHueLuminanceFloor = 0.1;
// Shadows: source luminance below this share of the display's peak.
constexpr double kShadowShare = 0.05;

struct FidelityFigures {
  FidelityFigures();
  uint64_t pixels = 0;
  // Degrees, 0 to 180: source maxRGB above the display's peak, and source
  // outside Display P3 (a negative component there).
  StepHistogram hue_above_peak, hue_outside_p3;
  uint64_t at_peak = 0;  // pixels with a component within half a 10-bit PQ code of the peak
  // 10-bit PQ codes of the luminance of the pixels whose source luminance
  // is above `highlight_from`: the source's and the picture's.
  StepHistogram highlight_source, highlight_picture;
  // Picture luminance over source luminance, source below 5 % of the peak.
  StepHistogram shadow_ratio;
  // Saturation (CIELAB C*/L* of the light at its own luminance) of the
  // picture over the source's: where the source fits on the display
  // (inside Display P3, no component above the peak) and where it is
  // bright and saturated (above the peak or outside Display P3).
  StepHistogram saturation_fits, saturation_bright;
  // The picture's largest Display P3 component over the peak, every pixel,
  // and how many source pixels have one above the peak.
  StepHistogram largest_component;
  uint64_t source_above_peak = 0;

  // One pixel: `codes` the source's R'G'B' on the 12-bit PQ scale,
  // `picture` its display light (linear Display P3, 1.0 at the peak).
  // Returns the luminances, cd/m2, for the figures over the whole frame.
  struct Luminances {
    double source, picture;
  };
  Luminances add(const FidelityThresholds& t, const float codes[3], const float picture[3]);
  void merge(const FidelityFigures& other);
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_FIDELITY_H
