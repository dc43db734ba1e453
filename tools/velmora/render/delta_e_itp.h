// Colour difference ΔE_ITP (ITU-R BT.2124) between two display colours,
// and its statistics by the source's light level.
#ifndef VELMORA_TOOLS_RENDER_DELTA_E_ITP_H
#define VELMORA_TOOLS_RENDER_DELTA_E_ITP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora_cli {

// I, Ct, Cp (BT.2100) of linear Display P3 light given in cd/m2.
struct Ictcp {
  double i, ct, cp;
};
Ictcp ictcp_of_p3(const float rgb_cd_m2[3]);
// The same of linear BT.2020 light in cd/m2.
Ictcp ictcp_of_bt2020(const double rgb_cd_m2[3]);
// Linear Display P3 to linear BT.2020 (the same unit).
void p3_to_bt2020(const float rgb[3], double bt2020[3]);
// And back.
void bt2020_to_p3(const double bt2020[3], double p3[3]);

// 720 sqrt(ΔI² + (ΔCt / 2)² + ΔCp²): 1 is about a just noticeable
// difference.
double delta_e_itp(const Ictcp& a, const Ictcp& b);

// The source's light levels the figures are split by, in cd/m2.
enum LightLevel { kBelow1, kFrom1To10, kFrom10To100, kAbove100, kLightLevels };
const char* light_level_name(int level);
LightLevel light_level_of(double cd_m2);
// The level of a source pixel given as R'G'B' grid codes (PQ, BT.2020):
// that of its BT.2020 luminance.
LightLevel source_light_level(const float codes[3]);

// Mean, 99th percentile and maximum of many differences, held as a
// histogram of fine steps so that any number of pixels fits.
class ErrorFigures {
 public:
  ErrorFigures();
  void add(double delta_e);
  // Adds another's counts; merging in a fixed order keeps the sums' bits.
  void merge(const ErrorFigures& other);

  uint64_t count() const { return count_; }
  double mean() const { return count_ ? sum_ / static_cast<double>(count_) : 0.0; }
  double max() const { return max_; }
  // The upper edge of the step the 99th percentile falls in (the exact
  // maximum when it lies beyond the histogram).
  double percentile_99() const;

 private:
  std::vector<uint64_t> steps_;
  uint64_t count_ = 0;
  double sum_ = 0.0;
  double max_ = 0.0;
};

// Overall and by light level.
struct LevelFigures {
  ErrorFigures all;
  ErrorFigures level[kLightLevels];
  void add(double delta_e, LightLevel where) {
    all.add(delta_e);
    level[where].add(delta_e);
  }
  void merge(const LevelFigures& other);
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_DELTA_E_ITP_H
