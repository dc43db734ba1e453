// The transfer functions the tool's outputs are encoded with: what a value
// of linear display light (1.0 at the display's peak) becomes in a file.
#ifndef VELMORA_TOOLS_RENDER_OUTPUT_TRANSFER_H
#define VELMORA_TOOLS_RENDER_OUTPUT_TRANSFER_H

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace velmora_cli {

enum class OutputTransfer {
  srgb,    // the sRGB curve over [0, 1], for an SDR viewer
  pq,      // SMPTE ST 2084, absolute: 1.0 becomes the PQ signal of the peak
  linear,  // the values as they are
};

inline std::optional<OutputTransfer> parse_output_transfer(const std::string& name) {
  if (name == "srgb") return OutputTransfer::srgb;
  if (name == "pq") return OutputTransfer::pq;
  if (name == "linear") return OutputTransfer::linear;
  return std::nullopt;
}

// The constants of SMPTE ST 2084.
namespace st2084 {
constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
constexpr double peak_cd_m2 = 10000.0;
}  // namespace st2084

// SMPTE ST 2084 inverse EOTF: luminance in cd/m2 (0..10000, clamped) to the
// PQ signal 0..1. Double precision: the tool's outputs and plot axes need
// no bit-exactness across machines.
inline double pq_signal_of_cd_m2(double cd_m2) {
  using namespace st2084;
  const double y = std::pow(std::clamp(cd_m2, 0.0, peak_cd_m2) / peak_cd_m2, m1);
  return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

// SMPTE ST 2084 EOTF: the PQ signal 0..1 (clamped) to cd/m2.
inline double cd_m2_of_pq_signal(double signal) {
  using namespace st2084;
  const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / m2);
  return peak_cd_m2 * std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1.0 / m1);
}

// The sRGB curve (IEC 61966-2-1) on a value clamped to [0, 1].
inline double srgb_signal(double linear) {
  const double v = std::clamp(linear, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// One value of linear display light (1.0 = `peak_cd_m2`) encoded.
inline float encode_output(OutputTransfer transfer, float value, float peak_cd_m2) {
  switch (transfer) {
    case OutputTransfer::srgb:
      return static_cast<float>(srgb_signal(value));
    case OutputTransfer::pq:
      return static_cast<float>(pq_signal_of_cd_m2(static_cast<double>(value) * peak_cd_m2));
    case OutputTransfer::linear:
      break;
  }
  return value;
}

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_OUTPUT_TRANSFER_H
