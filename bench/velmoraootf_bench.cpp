// The OOTF module's once-per-frame call, on each of its paths.
#include <benchmark/benchmark.h>

#include "velmora/velmoraootf.h"

namespace {

// Value-initialised, so whatever is not set here stays zero; only index 0 of the per-window arrays
// is filled. The anchor count and the loop bound must both match the nine listed values.
HDR10PlusParsedMetaData single_frame_record() {
  HDR10PlusParsedMetaData meta{};
  meta.targeted_system_display_maximum_luminance = 400;
  meta.tone_mapping_flag[0] = 1;
  meta.knee_point_x[0] = 164;
  meta.knee_point_y[0] = 240;
  const uint16_t anchors[] = {143, 298, 447, 592, 731, 864, 891, 917, 938};
  meta.num_bezier_curve_anchors[0] = 9;
  for (int i = 0; i < 9; ++i) meta.bezier_curve_anchors[0][i] = anchors[i];
  meta.average_maxrgb[0] = 263;
  return meta;
}

// One curve is reused by all iterations, and building the record stays outside the timed loop.
void run(benchmark::State& state, const HDR10PlusParsedMetaData& meta, float display,
         float scene) {
  HDR10PlusCurveParams curve;
  for (auto _ : state) {
    benchmark::DoNotOptimize(get_adjusted_curve_params(&meta, &curve, display, scene));
    // Makes the compiler treat the curve's stores as observed, since nothing here reads them.
    benchmark::ClobberMemory();
  }
}

// The display's 1000 is above both the record's 400 and the scene's 584.3.
void BM_Identity(benchmark::State& state) { run(state, single_frame_record(), 1000.0f, 584.3f); }
// 500 lies between the record's 400 and the scene's 584.3.
void BM_TowardsIdentity(benchmark::State& state) {
  run(state, single_frame_record(), 500.0f, 584.3f);
}
// 200 is below the record's target of 400.
void BM_Compressed(benchmark::State& state) { run(state, single_frame_record(), 200.0f, 584.3f); }
void BM_TargetAboveScene(benchmark::State& state) {
  HDR10PlusParsedMetaData meta = single_frame_record();
  meta.targeted_system_display_maximum_luminance = 1000;
  run(state, meta, 500.0f, 584.3f);
}
// ToS-s55's curve: a knee at the origin, which a dimmer display gives a
// knee of its own (found by halving).
void BM_KneeAtTheOrigin(benchmark::State& state) {
  HDR10PlusParsedMetaData meta = single_frame_record();
  meta.targeted_system_display_maximum_luminance = 350;
  meta.knee_point_x[0] = 0;
  meta.knee_point_y[0] = 0;
  const uint16_t anchors[] = {256, 512, 767};
  // Entries 3 to 8 still hold 592 to 938 from the base record; the count leaves them out.
  meta.num_bezier_curve_anchors[0] = 3;
  for (int i = 0; i < 3; ++i) meta.bezier_curve_anchors[0][i] = anchors[i];
  run(state, meta, 100.0f, 275.6f);
}
void BM_SceneCurve(benchmark::State& state) {
  HDR10PlusParsedMetaData meta = single_frame_record();
  // Only the flag is cleared; the knee and anchors stay in the record.
  meta.tone_mapping_flag[0] = 0;
  run(state, meta, 500.0f, 1181.0f);
}

BENCHMARK(BM_Identity);
BENCHMARK(BM_TowardsIdentity);
BENCHMARK(BM_Compressed);
BENCHMARK(BM_TargetAboveScene);
BENCHMARK(BM_KneeAtTheOrigin);
BENCHMARK(BM_SceneCurve);

}  // namespace
