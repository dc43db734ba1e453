// The core module's per-frame work for a 17^3 LUT: the lattice, its
// linearisation (whole codes, from the table) and the gamut conversion.
#include <benchmark/benchmark.h>

#include <vector>

#include "velmora/quintar.h"

namespace {

constexpr uint32_t kN = 17;
constexpr uint32_t kPoints = kN * kN * kN;

// The plane pointers point into this object's own vectors, so a copied Lattice would still write
// to the original's storage. The vectors are declared first because members are initialised in
// that order.
struct Lattice {
  uint32_t grid[3][17];
  std::vector<float> r = std::vector<float>(kPoints), g = r, b = r;
  float* planes[3] = {r.data(), g.data(), b.data()};
  Lattice() {
    // Integer division puts the nodes on whole codes: node 1 is 4095 / 16 = 255, node 8 is 2047,
    // and node 16 is exactly 4095.
    for (uint32_t i = 0; i < kN; ++i) grid[0][i] = grid[1][i] = grid[2][i] = i * 4095 / (kN - 1);
  }
};

void BM_InputGen(benchmark::State& state) {
  Lattice l;
  for (auto _ : state) {
    input_gen(l.grid, l.planes, kN, QUINTAR_ORDER_RED_FASTEST);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_InputGen);

void BM_Linearise(benchmark::State& state) {
  Lattice l;
  for (auto _ : state) {
    // Linearisation overwrites the planes, so each round needs its codes written again, with the
    // clock stopped.
    state.PauseTiming();
    input_gen(l.grid, l.planes, kN, QUINTAR_ORDER_RED_FASTEST);
    state.ResumeTiming();
    st2084_inverse_tf_plus(l.planes, kPoints, 3, 4095, 1);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Linearise);

void BM_GamutConversion(benchmark::State& state) {
  Lattice l;
  // The lattice is built and linearised before the loop, which leaves only the conversion in the
  // timing.
  input_gen(l.grid, l.planes, kN, QUINTAR_ORDER_RED_FASTEST);
  st2084_inverse_tf_plus(l.planes, kPoints, 3, 4095, 1);
  for (auto _ : state) {
    rgb2rgb_conv(l.planes, QUINTAR_CONV_BT2020_TO_P3D65, kPoints);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GamutConversion);

}  // namespace
