// The output transfer of rendered pictures: display light (linear Display
// P3, 1.0 at the display's peak) to 16-bit code values.
#ifndef VELMORA_TOOLS_RENDER_DISPLAY_ENCODING_H
#define VELMORA_TOOLS_RENDER_DISPLAY_ENCODING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora_cli {

enum class Encoding {
  srgb,    // the sRGB curve over 0..1 of the display's peak: what an SDR screen shows
  pq,      // PQ (SMPTE ST 2084) of the absolute light, clipped at the display's peak
  linear,  // the light itself, 0..1 of the display's peak
};

// "srgb", "pq", "linear".
const std::vector<std::string>& encoding_names();
Encoding encoding_from_name(const std::string& name);

// A table from display light to 16-bit codes for one encoding and peak.
class DisplayEncoder {
 public:
  // peak: the display's peak luminance, cd/m2 (above 0, at most 10000).
  DisplayEncoder(Encoding encoding, float peak);

  // `count` values (0..1 of the peak; outside clamped, NaN as 0) to codes.
  void encode(const float* light, uint16_t* codes, size_t count) const;

  // The 0..1 signal of one value, in double, without the table.
  double signal(double light) const;

  Encoding encoding() const { return encoding_; }

 private:
  Encoding encoding_;
  double peak_;
  std::vector<float> table_;  // codes at light i / (size - 1)
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_DISPLAY_ENCODING_H
