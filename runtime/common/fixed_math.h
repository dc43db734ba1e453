// Double-precision exp, log and pow built from + - * / only, so that they
// give the same bits on every architecture (libm's differ between platforms
// and between its own FMA and non-FMA variants). Shared by both run-time
// modules. Accurate to a few units in the last place of a double, far below
// the float resolution the results are rounded to.
#ifndef RUNTIME_FIXED_MATH_H
#define RUNTIME_FIXED_MATH_H

#include <cstdint>
#include <cstring>

namespace fixed_math {

namespace detail {
constexpr double kLn2Hi = 6.93147180369123816490e-01;  // 0x3FE62E42FEE00000
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;

inline double from_bits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline uint64_t to_bits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
}  // namespace detail

// Natural logarithm of a positive, finite, normal x.
inline double fixed_log(double x) {
  using namespace detail;
  uint64_t bits = to_bits(x);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  // Mantissa m in [1, 2); move it to [sqrt(1/2), sqrt(2)) so that |s| below
  // stays under 0.172.
  double m = from_bits((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  if (m > 1.41421356237309504880) {
    m = m * 0.5;
    exponent += 1;
  }
  // log(m) = 2 atanh(s), s = (m - 1) / (m + 1): an odd series in s.
  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double s2 = s * s;
  double series = 1.0 / 25.0;
  for (int k = 23; k >= 1; k -= 2) series = 1.0 / k + s2 * series;
  const double log_m = 2.0 * s * series;
  const double e = exponent;
  return e * kLn2Hi + (log_m + e * kLn2Lo);
}

// e^y for finite y; 0 below the double range, +inf above it.
inline double fixed_exp(double y) {
  using namespace detail;
  if (y < -745.0) return 0.0;
  if (y > 709.0) return from_bits(0x7FF0000000000000ull);
  // y = k ln2 + r with |r| <= ln2 / 2; e^r by its Taylor series.
  const double kf = y * kInvLn2;
  const int k = static_cast<int>(kf < 0 ? kf - 0.5 : kf + 0.5);
  const double r = (y - k * kLn2Hi) - k * kLn2Lo;
  double sum = 1.0;
  for (int n = 20; n >= 1; --n) sum = 1.0 + sum * r / n;
  // Scale by 2^k in two exact steps so that k near the ends stays in range.
  const int k1 = k / 2;
  const int k2 = k - k1;
  return sum * from_bits(static_cast<uint64_t>(k1 + 1023) << 52) *
         from_bits(static_cast<uint64_t>(k2 + 1023) << 52);
}

// x^y for x >= 0 and y > 0.
inline double fixed_pow(double x, double y) {
  if (!(x > 0.0)) return 0.0;
  if (x == 1.0) return 1.0;
  return fixed_exp(y * fixed_log(x));
}

}  // namespace fixed_math

#endif  // RUNTIME_FIXED_MATH_H
