// One frame through the main entry, module calls included, as a host makes
// it: a real-looking one-window payload with a curve, 17^3 and 9^3 LUTs.
// The entry uses the grid design and picture mode that
// vendor.display.hdrgrid and vendor.display.hdrmode choose at load: run
// once without them and once with either set to compare. The grid designs
// alone, and the entry's work after decoding in both picture modes, are
// timed side by side in one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bindings/bound_frame_modules.h"
#include "pipeline/frame_plan.h"
#include "platform/grid_design_property.h"
#include "platform/picture_mode_property.h"
#include "velmora/metadata.h"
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

// The entry's work on a decoded record, each picture mode on its own
// default grid: plan, grid, lattice and per-point steps, as the entry
// takes them.
void BM_FrameSteps(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const auto mode = state.range(1) != 0 ? velmora::PictureMode::enhanced : velmora::PictureMode::standard;
  const velmora::GridDesign design =
      mode == velmora::PictureMode::enhanced ? velmora::GridDesign::accurate : velmora::GridDesign::custom;
  const uint32_t points = n * n * n;
  TMParams_perCase params{};
  params.max_luminance = 600.0f;
  params.min_luminance = 0.05f;
  params.grid_size = static_cast<uint8_t>(n);
  const auto bytes = payload();
  HDR10PlusParsedMetaData record{};
  decode_user_data_registered_itu_t_t35(bytes.data(), static_cast<uint16_t>(bytes.size()), &record);
  const velmora::FrameModules modules = velmora::bound_frame_modules();
  std::vector<float> r(points), g(points), b(points), scratch(2 * size_t{points});
  float* planes[3] = {r.data(), g.data(), b.data()};
  for (auto _ : state) {
    const velmora::FramePlan plan = velmora::plan_frame(modules, params, record, mode);
    unsigned int rows[3][17] = {};
    velmora::design_frame_grid(modules, design, plan, record, n, rows);
    velmora::apply_frame_steps_to_lattice(modules, params, plan, rows, n, planes, scratch.data(),
                                          scratch.data() + points);
    benchmark::ClobberMemory();
  }
  state.SetLabel(velmora::picture_mode_name(mode));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points));
}
BENCHMARK(BM_FrameSteps)->Args({17, 0})->Args({17, 1})->Args({9, 0})->Args({9, 1})->Unit(benchmark::kMicrosecond);

void PrintGridDesign() {
  benchmark::AddCustomContext("vendor.display.hdrgrid",
                              velmora::grid_design_name(velmora::read_grid_design_property().design));
}
const int grid_design_context = (PrintGridDesign(), 0);

}  // namespace
