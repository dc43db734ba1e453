// Extraction of HDR10+ payloads from the 259-frame real streams, against
// plainly reading the same file: extraction should cost about the read.
// The JSON layout read as a stream, against parsing the document whole.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "media/hdr10plus_json_reader.h"
#include "media/metadata_input.h"
#include "support/golden.h"
#include "support/scratch_dir.h"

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

// The reader alone, the text in memory.
void read_json_stream(benchmark::State& state) {
  const std::string text = velmora_test::read_file(stream("regular_metadata.json"));
  size_t frames = 0;
  for (auto _ : state) {
    velmora_media::InputStream in(velmora_media::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    frames = 0;
    velmora_media::read_hdr10plus_json(in, [&frames](const velmora_media::JsonFrame&) { ++frames; });
  }
  per_frame(state, frames);
}

// The whole document in memory, as the reader once did before it looked
// at a frame.
void parse_json_document(benchmark::State& state) {
  const std::string text = velmora_test::read_file(stream("regular_metadata.json"));
  for (auto _ : state) {
    const nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc.size());
  }
  per_frame(state, 259);
}

BENCHMARK_CAPTURE(extract, regular_hevc, "regular.hevc")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, regular_mkv, "regular.mkv")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(extract, regular_json, "regular_metadata.json")->Unit(benchmark::kMicrosecond);
BENCHMARK(read_json_stream)->Unit(benchmark::kMicrosecond);
BENCHMARK(parse_json_document)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_file, regular_hevc, "regular.hevc")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(read_file, regular_mkv, "regular.mkv")->Unit(benchmark::kMicrosecond);

}  // namespace
