// The curve and plane steps' vector paths against their element-by-element
// definitions (src/curve/reference.h), bit for bit, on fuzzed parameters
// and inputs. The input chooses the step, the display and the curve
// (within their ranges), the clip level or scale and the elements (any
// float), the count, and where each array lies in one shared block:
// apart, in place or partly overlapping, at any alignment. Both runs start
// from the same block, which must come out the same to the bit (any NaN
// matching any NaN, see same()).

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "curve/reference.h"
#include "velmora/lut_steps.h"
#include "velmora/tone_curve.h"

namespace {

namespace ref = velmora::reference;

constexpr size_t kMaxCount = 96;
constexpr int kMaxArrays = 5;

float from_bits(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Equal bits, or both NaN. Which NaN comes out of an operation that meets
// two (or makes one) is not the arithmetic's to fix: it follows the
// operand order the compiler picks and the processor (x86 makes -NaN,
// AArch64 +NaN), and a signalling NaN need not stay signalling through a
// copy or a select (clang quiets it in hard_clip_smart's vector path).
bool same(float expected, float actual) {
  uint32_t e, a;
  std::memcpy(&e, &expected, sizeof e);
  std::memcpy(&a, &actual, sizeof a);
  return e == a || (std::isnan(expected) && std::isnan(actual));
}

// A curve parameter: a value in [0, 1], its edges and their neighbours
// likely.
float unit(FuzzedDataProvider& in) {
  static const float kEdges[] = {0.0f, 1e-45f, 1e-38f, 0x1.fffffep-1f, 1.0f};
  return in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.PickValueInArray(kEdges)
                                                    : in.ConsumeProbability<float>();
}

// Any float, the ones vector code gets wrong first made likely.
float any_float(FuzzedDataProvider& in) {
  static const float kSpecial[] = {0.0f,  -0.0f,     1.0f,      -1.0f, 0.5f,     1e-45f,
                                   1e-38f, 5e-8f,    3.4e38f,   INFINITY, -INFINITY, NAN,
                                   -NAN,  from_bits(0x7fc00001u), from_bits(0xff800001u)};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.PickValueInArray(kSpecial);
    case 1:
      return from_bits(in.ConsumeIntegral<uint32_t>());
    default:
      return in.ConsumeProbability<float>() * 1.25f - 0.125f;
  }
}

struct Setup {
  TMParams_perCase display{};
  HDR10PlusCurveParams curve{};
  float level = 0.0f;  // clip level or scale
  size_t count = 0;
  size_t offset[kMaxArrays] = {};
  std::vector<float> block;
};

Setup setup(FuzzedDataProvider& in) {
  Setup s;
  // The parameters within their documented ranges: a display the entry
  // accepts (outside them, a NaN black for one, the paths may give NaNs
  // of other payloads), a knee and anchors in [0, 1], any anchor count.
  s.display.max_luminance = in.ConsumeFloatingPointInRange<float>(1e-3f, 10000.0f);
  s.display.min_luminance = in.ConsumeBool() ? 0.0f : s.display.max_luminance * in.ConsumeProbability<float>();
  if (!(s.display.min_luminance < s.display.max_luminance)) s.display.min_luminance = 0.0f;
  s.curve.knee_point_x = unit(in);
  s.curve.knee_point_y = unit(in);
  s.curve.num_bezier_curve_anchors = in.ConsumeIntegral<uint8_t>();
  for (float& a : s.curve.bezier_curve_anchors) a = unit(in);
  s.level = any_float(in);
  s.count = in.ConsumeIntegralInRange<size_t>(0, kMaxCount);
  // Arrays start anywhere in a block that holds all of them apart: they may
  // coincide or partly overlap.
  const size_t block_size = kMaxArrays * s.count + 4;
  const bool apart = in.ConsumeBool();
  const size_t shift = in.ConsumeIntegralInRange<size_t>(0, 4);
  for (int a = 0; a < kMaxArrays; ++a)
    s.offset[a] = apart ? a * s.count + shift
                        : in.ConsumeIntegralInRange<size_t>(0, block_size - s.count);
  s.block.resize(block_size);
  for (float& v : s.block) v = any_float(in);
  return s;
}

// Runs step `kind` on the arrays of `block`.
void run(int kind, bool reference, const Setup& s, std::vector<float>& block) {
  float* a[kMaxArrays];
  for (int i = 0; i < kMaxArrays; ++i) a[i] = block.data() + s.offset[i];
  float* planes[3] = {a[0], a[1], a[2]};
  const auto count = static_cast<unsigned>(s.count);
  switch (kind) {
    case 0:
      (reference ? ref::nth_order_tone_mapping_curve : nth_order_tone_mapping_curve)(
          &s.display, count, &s.curve, a[3], a[4]);
      break;
    case 1:
      (reference ? ref::speedup_nth_order_tone_mapping_curve : speedup_nth_order_tone_mapping_curve)(
          &s.display, count, &s.curve, a[3], a[4]);
      break;
    case 2:
      (reference ? ref::apply_tone_mapping_output_input_ratio : apply_tone_mapping_output_input_ratio)(
          &s.display, count, a[3], a[4], planes);
      break;
    case 3:
      (reference ? ref::hard_clip_smart : hard_clip_smart)(planes, s.level, count);
      break;
    case 4:
      (reference ? ref::hard_clip_dumb : hard_clip_dumb)(planes, s.level, count);
      break;
    case 5:
      (reference ? ref::rgb_scale_with_clipping : rgb_scale_with_clipping)(planes, s.level, count);
      break;
    default:
      (reference ? ref::adaptive_luminance_mix : adaptive_luminance_mix)(count, planes, nullptr, a[3]);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int kind = in.ConsumeIntegralInRange<int>(0, 6);
  const Setup s = setup(in);
  std::vector<float> expected = s.block;
  std::vector<float> actual = s.block;
  run(kind, true, s, expected);
  run(kind, false, s, actual);
  bool equal = true;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (same(expected[i], actual[i])) continue;
    equal = false;
    uint32_t e, a;
    std::memcpy(&e, &expected[i], sizeof e);
    std::memcpy(&a, &actual[i], sizeof a);
    std::fprintf(stderr, "step %d, block[%zu]: reference %08x, vector %08x\n", kind, i, e, a);
  }
  if (!equal) std::abort();
  return 0;
}
