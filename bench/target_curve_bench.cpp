// generate's curve for a target display, per scene: the statistics of the
// two picture fixtures' scenes (as generate measures them) fitted for
// displays far dimmer than the scene (a brighter target's record, fitted
// through the library's shoulder), nearer it (the target's own record) and
// brighter than it (the straight line).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/target_display_curve.h"
#include "media/hdr10plus_t35.h"

namespace {

struct SceneStatistics {
  uint32_t maxscl[3];
  uint32_t average;
  uint32_t percentiles[9];
};

// ToS-s01 (scene peak 5758 cd/m2) and ToS-s07 (4546 cd/m2).
constexpr SceneStatistics kScenes[] = {
    {{87889, 78451, 80196}, 3943, {1, 40758, 100, 157, 873, 2536, 9025, 21880, 57583}},
    {{100000, 56916, 100000}, 2660, {2, 36223, 100, 17, 89, 656, 4515, 19214, 45458}},
};

HDR10PlusParsedMetaData record_of(const SceneStatistics& s) {
  HDR10PlusParsedMetaData m = velmora_media::blank_hdr10plus_record();
  m.num_windows = 1;
  for (unsigned c = 0; c < 3; ++c) m.maxscl[0][c] = s.maxscl[c];
  m.average_maxrgb[0] = s.average;
  const uint8_t percentages[] = {1, 5, 10, 25, 50, 75, 90, 95, 99};
  m.num_distribution_maxrgb_percentiles[0] = 9;
  for (unsigned i = 0; i < 9; ++i) {
    m.distribution_maxrgb_percentages[0][i] = percentages[i];
    m.distribution_maxrgb_percentiles[0][i] = s.percentiles[i];
  }
  return m;
}

// Arguments: the scene (0 ToS-s01, 1 ToS-s07) and the target, cd/m2.
void BM_TargetCurve(benchmark::State& state) {
  const HDR10PlusParsedMetaData scene = record_of(kScenes[state.range(0)]);
  const auto target = static_cast<uint32_t>(state.range(1));
  double codes = 0;
  for (auto _ : state) {
    HDR10PlusParsedMetaData m = scene;
    codes = velmora_cli::write_target_curve(&m, target).largest_difference_codes;
    benchmark::DoNotOptimize(m);
  }
  state.counters["codes"] = codes;
}
BENCHMARK(BM_TargetCurve)
    ->ArgsProduct({{0, 1}, {100, 450, 550, 700, 1000, 10000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
