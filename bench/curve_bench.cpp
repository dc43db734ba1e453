// The tone-curve subsystem's per-frame work on a 17^3 LUT: the exact curve
// (vector path against its element-by-element definition), the sampled
// fast curve, and the plane steps around them. Items are LUT points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "curve/reference.h"
#include "velmora/lut_steps.h"
#include "velmora/tone_curve.h"

namespace {

constexpr unsigned kPoints = 17 * 17 * 17;

TMParams_perCase display() {
  TMParams_perCase p{};
  p.max_luminance = 600.0f;
  p.min_luminance = 0.05f;
  p.grid_size = 17;
  return p;
}

// A knee at 0.2 and `anchors` rising anchors: the cost of a point grows
// with the Bezier order, 15 anchors (order 16) being the worst case.
HDR10PlusCurveParams curve_with(unsigned anchors) {
  HDR10PlusCurveParams c{};
  c.knee_point_x = 0.2f;
  c.knee_point_y = 0.35f;
  c.num_bezier_curve_anchors = static_cast<uint8_t>(anchors);
  for (unsigned k = 0; k < anchors; ++k)
    c.bezier_curve_anchors[k] = static_cast<float>(k + 1) / static_cast<float>(anchors + 1);
  return c;
}

std::vector<float> unit_values(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> v(kPoints);
  for (float& x : v) x = unit(rng);
  return v;
}

using CurveFunction = void (*)(const TMParams_perCase*, unsigned int, const HDR10PlusCurveParams*,
                               const float*, float*);

void run_curve(benchmark::State& state, CurveFunction curve_function) {
  const TMParams_perCase params = display();
  const HDR10PlusCurveParams curve = curve_with(static_cast<unsigned>(state.range(0)));
  const std::vector<float> in = unit_values(1);
  std::vector<float> out(kPoints);
  for (auto _ : state) {
    curve_function(&params, kPoints, &curve, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_Curve(benchmark::State& state) { run_curve(state, &nth_order_tone_mapping_curve); }
void BM_CurveElementwise(benchmark::State& state) {
  run_curve(state, &velmora::reference::nth_order_tone_mapping_curve);
}
void BM_FastCurve(benchmark::State& state) {
  run_curve(state, &speedup_nth_order_tone_mapping_curve);
}
BENCHMARK(BM_Curve)->Arg(0)->Arg(3)->Arg(9)->Arg(15);
BENCHMARK(BM_CurveElementwise)->Arg(0)->Arg(3)->Arg(9)->Arg(15);
void BM_FastCurveBisection(benchmark::State& state) {
  run_curve(state, &velmora::reference::speedup_nth_order_tone_mapping_curve);
}
BENCHMARK(BM_FastCurve)->Arg(0)->Arg(15);
BENCHMARK(BM_FastCurveBisection)->Arg(15);

// Planes of LUT points in [0, 1.25) and their working copies: the in-place
// steps run on a fresh copy each round, so that no round works on values
// that earlier rounds have saturated, zeroed or made subnormal.
// BM_PlaneCopy is the cost of that copy alone.
struct Planes {
  std::vector<float> r = unit_values(2), g = unit_values(3), b = unit_values(4);
  std::vector<float> wr = r, wg = g, wb = b;
  float* planes[3] = {wr.data(), wg.data(), wb.data()};
  Planes() {
    for (std::vector<float>* plane : {&r, &g, &b})
      for (float& v : *plane) v *= 1.25f;
    refresh();
  }
  void refresh() {
    std::copy(r.begin(), r.end(), wr.begin());
    std::copy(g.begin(), g.end(), wg.begin());
    std::copy(b.begin(), b.end(), wb.begin());
  }
};

void BM_PlaneCopy(benchmark::State& state) {
  Planes p;
  for (auto _ : state) {
    p.refresh();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlaneCopy);

template <void (*Ratio)(const TMParams_perCase*, unsigned int, const float*, const float*,
                        float**)>
void BM_Ratio(benchmark::State& state) {
  const TMParams_perCase params = display();
  Planes p;
  const std::vector<float> in = unit_values(5);
  std::vector<float> out = in;
  for (float& x : out) x = x * 0.5f + 0.25f;
  for (auto _ : state) {
    p.refresh();
    Ratio(&params, kPoints, in.data(), out.data(), p.planes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Ratio<&apply_tone_mapping_output_input_ratio>)->Name("BM_Ratio");
BENCHMARK(BM_Ratio<&velmora::reference::apply_tone_mapping_output_input_ratio>)
    ->Name("BM_RatioElementwise");

// Clipping at 1 changes a fifth of the components; scaling by 1.2 before
// clipping to [0, 1] a third.
template <void (*Clip)(float**, float, unsigned int), int kLevelTimes10>
void BM_Clip(benchmark::State& state) {
  Planes p;
  const float level = static_cast<float>(kLevelTimes10) / 10.0f;
  for (auto _ : state) {
    p.refresh();
    Clip(p.planes, level, kPoints);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Clip<&hard_clip_dumb, 10>)->Name("BM_HardClipDumb");
BENCHMARK(BM_Clip<&velmora::reference::hard_clip_dumb, 10>)->Name("BM_HardClipDumbElementwise");
BENCHMARK(BM_Clip<&hard_clip_smart, 10>)->Name("BM_HardClipSmart");
BENCHMARK(BM_Clip<&velmora::reference::hard_clip_smart, 10>)
    ->Name("BM_HardClipSmartElementwise");
BENCHMARK(BM_Clip<&rgb_scale_with_clipping, 12>)->Name("BM_RgbScale");
BENCHMARK(BM_Clip<&velmora::reference::rgb_scale_with_clipping, 12>)
    ->Name("BM_RgbScaleElementwise");

template <void (*Mix)(unsigned int, float**, float*, float*)>
void BM_MaxRgb(benchmark::State& state) {
  Planes p;
  std::vector<float> max_rgb(kPoints);
  for (auto _ : state) {
    Mix(kPoints, p.planes, nullptr, max_rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MaxRgb<&adaptive_luminance_mix>)->Name("BM_MaxRgb");
BENCHMARK(BM_MaxRgb<&velmora::reference::adaptive_luminance_mix>)->Name("BM_MaxRgbElementwise");

}  // namespace
