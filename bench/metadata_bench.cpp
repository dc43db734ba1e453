// Decoding speed of dynamic-metadata payloads: a typical one-window payload
// from a real stream and the largest payload the syntax allows with
// matrices the record holds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/payload_writer.h"
#include "velmora/bit_fifo.h"
#include "velmora/metadata.h"

namespace {

// One window, a nine-entry distribution and a nine-anchor curve: 64 bytes.
const std::vector<uint8_t> kOneWindow = {
    0xb5, 0x00, 0x3c, 0x00, 0x01, 0x04, 0x01, 0x40, 0x00, 0x0c, 0x80, 0x3c, 0xb0, 0x19, 0xbd, 0x0d,
    0x80, 0x00, 0x41, 0xe4, 0x08, 0x00, 0x00, 0x28, 0x5f, 0x00, 0x50, 0x01, 0x70, 0xc8, 0x00, 0x05,
    0x90, 0x00, 0x12, 0x58, 0x01, 0xae, 0xd0, 0x0b, 0x5a, 0xf8, 0x1b, 0xe3, 0x18, 0x5b, 0x4c, 0x00,
    0x42, 0x90, 0x3c, 0x24, 0x8f, 0x4a, 0x9b, 0xf9, 0x42, 0xdb, 0xd8, 0x37, 0xbe, 0x57, 0xaa, 0x00};

std::vector<uint8_t> largest_payload() {
  std::mt19937 rng(2094);
  return velmora_test::encode_payload(velmora_test::largest_payload_fields(rng)).bytes;
}

void decode_loop(benchmark::State& state, const std::vector<uint8_t>& payload) {
  HDR10PlusParsedMetaData m{};
  const auto length = static_cast<unsigned short>(payload.size());
  for (auto _ : state) {
    int32_t result = decode_user_data_registered_itu_t_t35(payload.data(), length, &m);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(payload.size()));
  state.counters["bytes"] = static_cast<double>(payload.size());
}

void BM_DecodeOneWindow(benchmark::State& state) { decode_loop(state, kOneWindow); }
BENCHMARK(BM_DecodeOneWindow);

void BM_DecodeLargest(benchmark::State& state) { decode_loop(state, largest_payload()); }
BENCHMARK(BM_DecodeLargest);

// The exported reader on its own: the largest payload's bytes in fields of
// the syntax's common widths.
void BM_BitFifoGetBits(benchmark::State& state) {
  const std::vector<uint8_t> bytes = largest_payload();
  const int widths[] = {4, 17, 10, 1, 16, 7, 12, 5};
  int64_t fields = 0;
  for (auto _ : state) {
    bit_fifo_s fifo{};
    bit_fifo_initialize(&fifo, bytes.data(), static_cast<int>(bytes.size()));
    uint32_t sum = 0;
    for (int i = 0; !bit_fifo_depth_failure(&fifo, widths[i & 7]); ++i, ++fields)
      sum += static_cast<uint32_t>(bit_fifo_get_bits(&fifo, widths[i & 7], 0));
    bit_fifo_free(&fifo);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
  state.counters["fields"] = benchmark::Counter(static_cast<double>(fields),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BitFifoGetBits);

}  // namespace
