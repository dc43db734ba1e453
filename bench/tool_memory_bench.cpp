// The velmora tool at film scale: each subcommand run as its own process
// on a long Annex B stream (a real 259-frame stream repeated, written at
// run time into a temporary directory), with its peak resident memory
// and its throughput as counters. Memory should not grow with the number
// of frames.
//
// VELMORA_BENCH_REPEATS sets how often the stream is repeated (4000 by
// default: 1,036,000 frames, 131 MB); VELMORA_BENCH_TOOL names another
// build of the tool to measure (an older one, for comparison). An AV1 IVF
// stream of as many frames (a four-frame stream's frames repeated with
// rising timestamps, about 295 MB at 4000) measures the AV1 reader. A
// stream of large slices (a real nine-picture stream repeated, each slice
// NAL unit padded to 4 MiB, about 1.5 GB) measures the rewriters where
// copying bytes is all there is to do.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string tool() {
  const char* other = std::getenv("VELMORA_BENCH_TOOL");
  return other != nullptr ? other : VELMORA_BENCH_TOOL_PROGRAM;
}

// The long stream and its JSON, made once for all benchmarks.
struct LongStream {
  fs::path dir;
  std::string hevc, json, ivf, large;
  uint64_t bytes = 0;
  uint64_t frames = 0;

  LongStream() {
    const char* repeats_text = std::getenv("VELMORA_BENCH_REPEATS");
    const long repeats = repeats_text != nullptr ? std::atol(repeats_text) : 4000;
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    std::ifstream source(std::string(VELMORA_BENCH_DATA_DIR) + "/hdr10plus/regular.hevc", std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    hevc = (dir / "long.hevc").string();
    std::ofstream out(hevc, std::ios::binary);
    for (long i = 0; i < repeats; ++i) out.write(one.data(), static_cast<std::streamsize>(one.size()));
    out.close();
    bytes = static_cast<uint64_t>(one.size()) * static_cast<uint64_t>(repeats);
    frames = 259 * static_cast<uint64_t>(repeats);
    json = (dir / "long.json").string();
    ivf = (dir / "long.ivf").string();
    write_long_ivf(frames);
    large = (dir / "large.hevc").string();
  }

  // Made when first needed: the picture stream with every slice padded
  // (zero-free bytes, so no start code appears) to a large size, written
  // a piece at a time: a child's peak memory counts the parent's at its
  // start.
  void write_large_slices() {
    if (fs::exists(large)) return;
    std::ifstream source(std::string(VELMORA_BENCH_DATA_DIR) + "/pictures/ToS-s07.h265", std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    const std::string code("\0\0\1", 3);
    const std::string padding(size_t{1} << 16, '\x55');
    std::ofstream out(large, std::ios::binary);
    for (uint64_t written = 0; written < kLargeStream;) {
      for (size_t at = one.find(code); at != std::string::npos;) {
        const size_t next = one.find(code, at + 3);
        std::string unit = one.substr(at, (next == std::string::npos ? one.size() : next) - at);
        while (!unit.empty() && unit.back() == 0) unit.pop_back();
        out.write(unit.data(), static_cast<std::streamsize>(unit.size()));
        written += unit.size();
        const unsigned type = (static_cast<unsigned char>(unit[3]) >> 1) & 0x3F;
        for (size_t size = unit.size(); type < 32 && size < kLargeSlice; size += padding.size()) {
          const size_t n = std::min(padding.size(), kLargeSlice - size);
          out.write(padding.data(), static_cast<std::streamsize>(n));
          written += n;
        }
        at = next;
      }
    }
  }
  static constexpr size_t kLargeSlice = size_t{4} << 20;
  static constexpr uint64_t kLargeStream = uint64_t{1500} << 20;

  // The IVF header once, then the source's frames over and over, each
  // with the next timestamp.
  void write_long_ivf(uint64_t count) {
    std::ifstream source(std::string(VELMORA_BENCH_DATA_DIR) + "/tools/hdr10plus_av1.ivf", std::ios::binary);
    const std::string one((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    const size_t header = static_cast<unsigned char>(one[6]) | (static_cast<unsigned char>(one[7]) << 8);
    std::vector<std::string> units;  // payloads of the source's frames
    for (size_t at = header; at + 12 <= one.size();) {
      size_t size = 0;
      for (int i = 0; i < 4; ++i) size |= static_cast<size_t>(static_cast<unsigned char>(one[at + i])) << (8 * i);
      units.push_back(one.substr(at + 12, size));
      at += 12 + size;
    }
    std::ofstream out(ivf, std::ios::binary);
    out.write(one.data(), static_cast<std::streamsize>(header));
    for (uint64_t f = 0; f < count; ++f) {
      const std::string& unit = units[f % units.size()];
      char frame_header[12];
      for (int i = 0; i < 4; ++i) frame_header[i] = static_cast<char>((unit.size() >> (8 * i)) & 0xFF);
      for (int i = 0; i < 8; ++i) frame_header[4 + i] = static_cast<char>((f >> (8 * i)) & 0xFF);
      out.write(frame_header, sizeof frame_header);
      out.write(unit.data(), static_cast<std::streamsize>(unit.size()));
    }
  }
  ~LongStream() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

LongStream& long_stream() {
  static LongStream stream;
  return stream;
}

struct ChildRun {
  int status = -1;
  double seconds = 0;
  double peak_mib = 0;
};

// Runs the tool with `args`, standard output to `out`; its peak resident
// memory from the kernel's accounting of the finished child.
ChildRun run_child(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  std::vector<std::string> all = {tool()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

enum class Input { hevc, json, ivf, large };

void subcommand(benchmark::State& state, std::vector<std::string> args, Input kind) {
  LongStream& s = long_stream();
  if (kind == Input::json && !fs::exists(s.json)) run_child({"export-json", s.hevc}, s.json);
  if (kind == Input::large) s.write_large_slices();
  const std::string input = kind == Input::json    ? s.json
                            : kind == Input::ivf   ? s.ivf
                            : kind == Input::large ? s.large
                                                   : s.hevc;
  for (std::string& a : args) {
    if (a == "IN") a = input;
    if (a == "JSON") {
      if (!fs::exists(s.json)) run_child({"export-json", s.hevc}, s.json);
      a = s.json;
    }
    if (a == "OUT") a = (s.dir / ("rewritten" + fs::path(input).extension().string())).string();
  }
  const fs::path out_dir = s.dir / "out";
  ChildRun run;
  for (auto _ : state) {
    std::error_code ignored;
    fs::remove_all(out_dir, ignored);
    run = run_child(args);
    state.SetIterationTime(run.seconds);
  }
  if (run.status != 0) state.SkipWithError(("exit status " + std::to_string(run.status)).c_str());
  const double input_bytes = static_cast<double>(fs::file_size(input));
  state.counters["peak_MiB"] = run.peak_mib;
  state.counters["input_MB_per_s"] = input_bytes / 1e6 / run.seconds;
  // The large slices' stream has its own, fewer frames.
  if (kind == Input::large) return;
  state.counters["frames"] = static_cast<double>(s.frames);
  state.counters["frames_per_s"] = static_cast<double>(s.frames) / run.seconds;
}

const char* out_dir_arg() {
  static const std::string dir = (long_stream().dir / "out").string() + "/";
  return dir.c_str();
}

const char* lut_file_arg() {
  static const std::string file = (long_stream().dir / "lut.txt").string();
  return file.c_str();
}

#define VELMORA_TOOL_BENCH(name, input, ...)                                                      \
  void name(benchmark::State& state) { subcommand(state, {__VA_ARGS__}, Input::input); }         \
  BENCHMARK(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

VELMORA_TOOL_BENCH(validate, hevc, "validate", "--quiet", "IN");
VELMORA_TOOL_BENCH(inspect_summary, hevc, "inspect", "IN");
VELMORA_TOOL_BENCH(inspect_json, hevc, "inspect", "--format", "json", "IN");
VELMORA_TOOL_BENCH(inspect_table, hevc, "inspect", "--format", "table", "IN");
VELMORA_TOOL_BENCH(export_json, hevc, "export-json", "IN");
// The LUT goes to a file: an older tool replaced a device given as -o.
VELMORA_TOOL_BENCH(lut_frame, hevc, "lut", "IN", "--peak", "1000", "--grid", "5", "--frame", "1000", "-o", lut_file_arg());
VELMORA_TOOL_BENCH(lut_per_scene, hevc, "lut", "IN", "--peak", "1000", "--grid", "2", "--per-scene", "-o", out_dir_arg());
VELMORA_TOOL_BENCH(encode_from_json, json, "encode", "IN");
VELMORA_TOOL_BENCH(validate_json, json, "validate", "--quiet", "IN");
VELMORA_TOOL_BENCH(validate_ivf, ivf, "validate", "--quiet", "IN");
VELMORA_TOOL_BENCH(inspect_summary_ivf, ivf, "inspect", "IN");
VELMORA_TOOL_BENCH(export_json_ivf, ivf, "export-json", "IN");
// The rewriters: payloads taken from a stream (the input's own) or from
// JSON; each with and without reading the output back.
VELMORA_TOOL_BENCH(validate_large, large, "validate", "--quiet", "IN");
VELMORA_TOOL_BENCH(remove_large, large, "remove", "IN", "-o", "OUT", "--no-verify");
VELMORA_TOOL_BENCH(remove_large_verified, large, "remove", "IN", "-o", "OUT");
VELMORA_TOOL_BENCH(inject_large_from_stream, large, "inject", "IN", "--metadata", "IN", "-o", "OUT", "--no-verify");
VELMORA_TOOL_BENCH(remove_long, hevc, "remove", "IN", "-o", "OUT", "--no-verify");
VELMORA_TOOL_BENCH(remove_long_verified, hevc, "remove", "IN", "-o", "OUT");
VELMORA_TOOL_BENCH(inject_long_from_stream, hevc, "inject", "IN", "--metadata", "IN", "-o", "OUT", "--no-verify");
VELMORA_TOOL_BENCH(inject_long_from_json, hevc, "inject", "IN", "--metadata", "JSON", "-o", "OUT", "--no-verify");
VELMORA_TOOL_BENCH(inject_long_ivf, ivf, "inject", "IN", "--metadata", "IN", "-o", "OUT", "--no-verify");

}  // namespace
