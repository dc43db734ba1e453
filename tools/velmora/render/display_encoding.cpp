/*
 * Turns display light into 16-bit codes through a table. The constructor samples the exact curve,
 * signal(), at evenly spaced lights, and encode() then only interpolates between neighbouring
 * entries, which spares a power function for each value. The table is not changed after
 * construction.
 */
#include "render/display_encoding.h"

#include <cmath>

#include "support/command.h"
#include "host/pq_curve.h"

namespace velmora_cli {

namespace {
// Table steps over 0..1 of the peak; between them the codes are
// interpolated linearly, within a code or so of the curve even where PQ is
// steepest.
constexpr size_t kTableSteps = 1 << 16;
constexpr double kLargestCode = 65535.0;
}  // namespace

const std::vector<std::string>& encoding_names() {
  static const std::vector<std::string> names = {"srgb", "pq", "linear"};
  return names;
}

Encoding encoding_from_name(const std::string& name) {
  if (name == "pq") return Encoding::pq;
  if (name == "linear") return Encoding::linear;
  if (name == "srgb") return Encoding::srgb;
  throw UsageError("--encode " + name + ": the encodings are srgb, pq and linear");
}

double DisplayEncoder::signal(double light) const {
  // fmax returns the other operand for a NaN, so a NaN becomes 0 here.
  const double v = std::fmin(std::fmax(light, 0.0), 1.0);
  switch (encoding_) {
    case Encoding::srgb:
      return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    case Encoding::pq:
      return pq_signal(v * peak_);
    case Encoding::linear:
      break;
  }
  return v;
}

DisplayEncoder::DisplayEncoder(Encoding encoding, float peak) : encoding_(encoding), peak_(peak) {
  // One entry more than there are steps, so that light 1.0 has its own. signal() reads encoding_
  // and peak_, which the initialiser list has already set.
  table_.resize(kTableSteps + 1);
  for (size_t i = 0; i <= kTableSteps; ++i)
    table_[i] = static_cast<float>(signal(static_cast<double>(i) / kTableSteps) * kLargestCode);
}

void DisplayEncoder::encode(const float* light, uint16_t* codes, size_t count) const {
  constexpr float kSteps = static_cast<float>(kTableSteps);
  for (size_t i = 0; i < count; ++i) {
    float x = light[i] * kSteps;
    // Negated so that a NaN, which fails the comparison, also becomes 0 before the cast to an
    // index.
    if (!(x > 0.0f)) x = 0.0f;
    if (x > kSteps) x = kSteps;
    size_t at = static_cast<size_t>(x);
    // Full light gives index 65536, which has no right-hand neighbour; one step back, f is 1 and
    // the last entry is reached.
    if (at == kTableSteps) at = kTableSteps - 1;
    const float f = x - static_cast<float>(at);
    const float code = table_[at] + (table_[at + 1] - table_[at]) * f;
    codes[i] = static_cast<uint16_t>(code + 0.5f);
  }
}

}  // namespace velmora_cli
