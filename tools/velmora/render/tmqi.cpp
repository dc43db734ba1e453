#include "render/tmqi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmora_cli {

namespace {

// The combination of fidelity and naturalness.
constexpr double kWeightOfStructure = 0.8012, kStructureExponent = 0.3046, kNaturalnessExponent = 0.7088;
// Five scales, weighted as in the paper; the first at 16 cycles per degree.
constexpr int kScales = 5;
constexpr double kScaleWeights[kScales] = {0.0448, 0.2856, 0.3001, 0.2363, 0.1333};
constexpr double kFirstFrequency = 16.0;
// The local window: 11 x 11 Gaussian of standard deviation 1.5.
constexpr int kWindow = 11;
constexpr double kWindowSigma = 1.5;
// The structural terms' stabilising constants.
constexpr double kC1 = 0.01, kC2 = 10.0;
// Naturalness: the mean of natural pictures' luminance (Gaussian) and
// their blocks' contrast (beta), fitted in the paper.
constexpr double kMeanCentre = 115.94, kMeanSpread = 27.99;
constexpr double kBetaA = 4.4, kBetaB = 10.1, kContrastScale = 64.29;
constexpr int kBlock = 11;
constexpr double kHdrFullScale = 4294967295.0;  // 2^32 - 1
constexpr double kLdrFullScale = 255.0, kLdrGamma = 2.2;

using Plane = std::vector<double>;

// The window's weights, summing to 1.
std::vector<double> gaussian_taps() {
  std::vector<double> taps(kWindow);
  double sum = 0.0;
  for (int i = 0; i < kWindow; ++i) {
    const double x = i - (kWindow - 1) / 2;
    taps[static_cast<size_t>(i)] = std::exp(-x * x / (2.0 * kWindowSigma * kWindowSigma));
    sum += taps[static_cast<size_t>(i)];
  }
  for (double& t : taps) t /= sum;
  return taps;
}

// The window's weighted mean over every position where it fits whole.
Plane filtered(const Plane& p, int w, int h, const std::vector<double>& taps) {
  const int ow = w - kWindow + 1, oh = h - kWindow + 1;
  Plane across(static_cast<size_t>(ow) * static_cast<size_t>(h)), out(static_cast<size_t>(ow) * static_cast<size_t>(oh));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < ow; ++x) {
      double s = 0.0;
      for (int k = 0; k < kWindow; ++k) s += taps[static_cast<size_t>(k)] * p[static_cast<size_t>(y) * w + x + k];
      across[static_cast<size_t>(y) * ow + x] = s;
    }
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      double s = 0.0;
      for (int k = 0; k < kWindow; ++k) s += taps[static_cast<size_t>(k)] * across[static_cast<size_t>(y + k) * ow + x];
      out[static_cast<size_t>(y) * ow + x] = s;
    }
  return out;
}

double normal_cdf(double x, double mean, double spread) {
  return 0.5 * std::erfc(-(x - mean) / (spread * std::sqrt(2.0)));
}

// The mean local structural fidelity at one scale of spatial frequency f.
double local_structure(const Plane& a, const Plane& b, int w, int h, double f, const std::vector<double>& taps) {
  Plane aa(a.size()), bb(b.size()), ab(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    aa[i] = a[i] * a[i];
    bb[i] = b[i] * b[i];
    ab[i] = a[i] * b[i];
  }
  const Plane ma = filtered(a, w, h, taps), mb = filtered(b, w, h, taps);
  const Plane maa = filtered(aa, w, h, taps), mbb = filtered(bb, w, h, taps), mab = filtered(ab, w, h, taps);
  // Mannos and Sakrison's contrast sensitivity sets where a local
  // deviation becomes visible.
  const double csf = 100.0 * 2.6 * (0.0192 + 0.114 * f) * std::exp(-std::pow(0.114 * f, 1.1));
  const double threshold = 128.0 / (1.4 * csf), spread = threshold / 3.0;
  double sum = 0.0;
  for (size_t i = 0; i < ma.size(); ++i) {
    const double sa = std::sqrt(std::max(0.0, maa[i] - ma[i] * ma[i]));
    const double sb = std::sqrt(std::max(0.0, mbb[i] - mb[i] * mb[i]));
    const double sab = mab[i] - ma[i] * mb[i];
    const double pa = normal_cdf(sa, threshold, spread), pb = normal_cdf(sb, threshold, spread);
    sum += (2.0 * pa * pb + kC1) / (pa * pa + pb * pb + kC1) * ((sab + kC2) / (sa * sb + kC2));
  }
  return ma.empty() ? 0.0 : sum / static_cast<double>(ma.size());
}

// The 2 x 2 mean at every other sample (the last row or column repeated
// where the size is odd).
Plane halved(const Plane& p, int w, int h, int* nw, int* nh) {
  *nw = (w + 1) / 2;
  *nh = (h + 1) / 2;
  Plane out(static_cast<size_t>(*nw) * static_cast<size_t>(*nh));
  for (int y = 0; y < *nh; ++y)
    for (int x = 0; x < *nw; ++x) {
      const int x0 = 2 * x, y0 = 2 * y, x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
      out[static_cast<size_t>(y) * *nw + x] =
          0.25 * (p[static_cast<size_t>(y0) * w + x0] + p[static_cast<size_t>(y0) * w + x1] +
                  p[static_cast<size_t>(y1) * w + x0] + p[static_cast<size_t>(y1) * w + x1]);
    }
  return out;
}

double beta_shape(double x) { return std::pow(x, kBetaA - 1.0) * std::pow(1.0 - x, kBetaB - 1.0); }

// Naturalness: the picture's mean against natural pictures' and its
// blocks' mean contrast against theirs, each relative to its mode.
double naturalness(const Plane& ldr, int w, int h) {
  double mean = 0.0;
  for (double v : ldr) mean += v;
  mean /= static_cast<double>(ldr.size());
  double contrast = 0.0;
  size_t blocks = 0;
  for (int by = 0; by + kBlock <= h; by += kBlock)
    for (int bx = 0; bx + kBlock <= w; bx += kBlock) {
      double s = 0.0, ss = 0.0;
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x) {
          const double v = ldr[static_cast<size_t>(y) * w + x];
          s += v;
          ss += v * v;
        }
      const double n = kBlock * kBlock, m = s / n;
      contrast += std::sqrt(std::max(0.0, (ss - n * m * m) / (n - 1.0)));
      ++blocks;
    }
  if (blocks == 0) return 0.0;
  contrast /= static_cast<double>(blocks);
  const double mode = (kBetaA - 1.0) / (kBetaA + kBetaB - 2.0);
  const double x = std::min(contrast / kContrastScale, 1.0);
  const double pc = beta_shape(x) / beta_shape(mode);
  const double d = (mean - kMeanCentre) / kMeanSpread;
  return pc * std::exp(-0.5 * d * d);
}

}  // namespace

TmqiFigures tmqi(const std::vector<float>& source, const std::vector<float>& picture, int width, int height,
                 double display_peak) {
  TmqiFigures t;
  if (width < kWindow || height < kWindow) return t;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  double lo = source[0], hi = source[0];
  for (float v : source) {
    lo = std::min<double>(lo, v);
    hi = std::max<double>(hi, v);
  }
  Plane hdr(n), ldr(n);
  const double scale = hi > lo ? kHdrFullScale / (hi - lo) : 0.0;
  for (size_t i = 0; i < n; ++i) {
    hdr[i] = std::round(scale * (source[i] - lo));
    const double level = std::clamp(static_cast<double>(picture[i]) / display_peak, 0.0, 1.0);
    ldr[i] = kLdrFullScale * std::pow(level, 1.0 / kLdrGamma);
  }
  const std::vector<double> taps = gaussian_taps();
  int w = width, h = height;
  double structure = 1.0, f = kFirstFrequency;
  Plane a = hdr, b = ldr;
  for (int scale_index = 0; scale_index < kScales; ++scale_index) {
    if (w < kWindow || h < kWindow) break;
    // A scale whose structure runs against the source's (a negative mean)
    // counts as none: the weighted product has no real value there.
    structure *= std::pow(std::max(0.0, local_structure(a, b, w, h, f, taps)), kScaleWeights[scale_index]);
    f /= 2.0;
    int nw = 0, nh = 0;
    a = halved(a, w, h, &nw, &nh);
    b = halved(b, w, h, &nw, &nh);
    w = nw;
    h = nh;
  }
  t.structure = structure;
  t.naturalness = naturalness(ldr, width, height);
  t.quality = kWeightOfStructure * std::pow(t.structure, kStructureExponent) +
              (1.0 - kWeightOfStructure) * std::pow(t.naturalness, kNaturalnessExponent);
  return t;
}

}  // namespace velmora_cli
