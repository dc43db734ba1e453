#include "pq.h"

#include "fixed_math.h"

namespace quintar {

using fixed_math::fixed_pow;

namespace {

constexpr double kM1 = 2610.0 / 16384.0;
constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
constexpr double kC1 = 3424.0 / 4096.0;
constexpr double kC2 = 2413.0 / 4096.0 * 32.0;
constexpr double kC3 = 2392.0 / 4096.0 * 32.0;

// NaN and values below 0 become 0; values above 1 become 1.
double clamp_unit(double v) {
  if (!(v > 0.0)) return 0.0;
  return v < 1.0 ? v : 1.0;
}

struct Eotf12BitTable {
  float value[4096];
  Eotf12BitTable() {
    for (int k = 0; k < 4096; ++k) value[k] = static_cast<float>(pq_eotf(k / 4095.0));
  }
};

// Built when the module is loaded, before any caller can ask for it.
const Eotf12BitTable eotf_12bit_table;

}  // namespace

double pq_eotf(double code) {
  const double e = fixed_pow(clamp_unit(code), 1.0 / kM2);
  const double numerator = e - kC1 > 0.0 ? e - kC1 : 0.0;
  const double denominator = kC2 - kC3 * e;
  return fixed_pow(numerator / denominator, 1.0 / kM1);
}

double pq_inverse_eotf(double linear) {
  const double y = fixed_pow(clamp_unit(linear), kM1);
  return fixed_pow((kC1 + kC2 * y) / (1.0 + kC3 * y), kM2);
}

const float* pq_eotf_12bit_table() { return eotf_12bit_table.value; }

}  // namespace quintar
