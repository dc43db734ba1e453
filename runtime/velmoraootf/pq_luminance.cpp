#include "pq_luminance.h"

#include "fixed_math.h"

namespace velmoraootf {

namespace {

constexpr double kPeak = 10000.0;
constexpr double kM1 = 2610.0 / 16384.0;
constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0;
constexpr double kC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kC3 = 2392.0 / 4096.0 * 32.0;

double clamp_unit(double v) {
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}

}  // namespace

double pq_code(double luminance) {
  const double y = fixed_math::fixed_pow(clamp_unit(luminance / kPeak), kM1);
  return fixed_math::fixed_pow((kC1 + kC2 * y) / (1.0 + kC3 * y), kM2);
}

double pq_luminance(double code) {
  const double e = fixed_math::fixed_pow(clamp_unit(code), 1.0 / kM2);
  const double lifted = e - kC1;
  if (!(lifted > 0.0)) return 0.0;
  return kPeak * fixed_math::fixed_pow(lifted / (kC2 - kC3 * e), 1.0 / kM1);
}

}  // namespace velmoraootf
