// Extraction of HDR10+ payloads from the 259-frame real streams, against
// plainly reading the same file: extraction should cost about the read.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/metadata_input.h"
#include "support/golden.h"

namespace {

std::string stream(const char* name) { return velmora_test::test_data_dir() + "/hdr10plus/" + name; }

void per_frame(benchmark::State& state, size_t frames) {
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void extract(benchmark::State& state, const char* name) {
  const std::string path = stream(name);
  size_t frames = 0;
  for (auto _ : state) {
    const auto in = velmora_media::read_metadata_input(path, velmora_media::InputKind::automatic);
    frames = in.timeline.frames.size();
    benchmark::DoNotOptimize(in.timeline.payloads.size());
  }
  per_frame(state, frames);
}

// read() of the whole file into a buffer, the floor for any reader.
void read_file(benchmark::State& state, const char* name) {
  const std::string path = stream(name);
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    ssize_t got = 0;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer.data());
    close(fd);
  }
  per_frame(state, 259);
}

BENCHMARK_CAPTURE(extract, regular_hevc, "regular.hevc")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, regular_mkv, "regular.mkv")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_file, regular_hevc, "regular.hevc")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_file, regular_mkv, "regular.mkv")->Unit(benchmark::kMicrosecond);

}  // namespace
