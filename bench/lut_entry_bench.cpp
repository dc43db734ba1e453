// One frame through the main entry, module calls included, as a host makes
// it: a real-looking one-window payload with a curve, 17^3 and 9^3 LUTs.
// The entry uses the grid design that vendor.display.hdrgrid chooses at
// load: run once without it and once with vendor.display.hdrgrid=1 to
// compare the two. The grid designs alone are timed side by side.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/grid_design_property.h"
#include "pipeline/accurate_grid.h"
#include "support/payload_writer.h"
#include "velmora/custom_grid.h"
#include "velmora/velmora.h"

namespace {

// One window: target 400 cd/m2, maxscl (80000, 60000, 30000), a 99 %
// percentile, and a knee with nine anchors.
std::vector<uint8_t> payload() {
  velmora_test::PayloadFields f;
  f.targeted_maximum_luminance = 400;
  velmora_test::WindowFields& w = f.windows[0];
  w.maxscl[0] = 80000;
  w.maxscl[1] = 60000;
  w.maxscl[2] = 30000;
  w.average_maxrgb = 9000;
  w.distribution = {{50, 4000}, {99, 70000}};
  w.fraction_bright_pixels = 5;
  w.tone_mapping = 1;
  w.knee_x = 1500;
  w.knee_y = 1700;
  w.anchors = {150, 300, 450, 600, 700, 800, 880, 950, 1000};
  return velmora_test::encode_payload(f).bytes;
}

void BM_LutEntry(benchmark::State& state) {
  const auto n = static_cast<uint8_t>(state.range(0));
  const size_t points = size_t{n} * n * n;
  TMParams_perCase params{};
  params.max_luminance = 600.0f;
  params.min_luminance = 0.05f;
  params.grid_size = n;
  FrameColorMetadata meta{};
  const auto bytes = payload();
  std::memcpy(meta.dynamic_metadata.payload, bytes.data(), bytes.size());
  meta.dynamic_metadata.length = static_cast<uint16_t>(bytes.size());
  std::vector<float> r(points), g(points), b(points);
  LutPlanes planes{{r.data(), g.data(), b.data()}};
  DynamicGrid grid{};
  for (auto _ : state) {
    if (tone_mapping_core_HDR10Plus(&params, &meta, &planes, &grid) != 0) state.SkipWithError("refused");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points));
}
BENCHMARK(BM_LutEntry)->Arg(17)->Arg(9)->Unit(benchmark::kMicrosecond);

// The frame's grid alone: the custom grid (its PQ conversion in the core
// module included), and the accuracy grid designed over it.
void BM_GridDesign(benchmark::State& state) {
  const auto n = static_cast<uint8_t>(state.range(0));
  const bool accurate = state.range(1) != 0;
  unsigned int rows[3][17] = {};
  for (auto _ : state) {
    design_custom_grid(rows, n, 0.06f, 0.8f, 0.6f, 0.3f);
    if (accurate) velmora::design_accurate_grid(rows, n);
    benchmark::DoNotOptimize(rows);
    benchmark::ClobberMemory();
  }
  state.SetLabel(accurate ? "accurate" : "custom");
}
BENCHMARK(BM_GridDesign)->Args({17, 0})->Args({17, 1})->Args({9, 0})->Args({9, 1})->Unit(benchmark::kNanosecond);

void PrintGridDesign() {
  benchmark::AddCustomContext("vendor.display.hdrgrid",
                              velmora::grid_design_name(velmora::read_grid_design_property().design));
}
const int grid_design_context = (PrintGridDesign(), 0);

}  // namespace
