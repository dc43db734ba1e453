// One frame through the main entry, module calls included, as a host makes
// it: a real-looking one-window payload with a curve, 17^3 and 9^3 LUTs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "support/bit_writer.h"
#include "velmora/velmora.h"

namespace {

// One window: target 400 cd/m2, maxscl (80000, 60000, 30000), a 99 %
// percentile, and a knee with nine anchors.
std::vector<uint8_t> payload() {
  velmora_test::BitWriter w;
  w.hdr10plus_header().put(1, 2).put(400, 27).put(0, 1);
  w.put(80000, 17).put(60000, 17).put(30000, 17).put(9000, 17);
  w.put(2, 4).put(50, 7).put(4000, 17).put(99, 7).put(70000, 17).put(5, 10);
  w.put(0, 1);
  w.put(1, 1).put(1500, 12).put(1700, 12).put(9, 4);
  for (uint32_t a : {150u, 300u, 450u, 600u, 700u, 800u, 880u, 950u, 1000u}) w.put(a, 10);
  w.put(0, 1);
  return w.bytes();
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

}  // namespace
