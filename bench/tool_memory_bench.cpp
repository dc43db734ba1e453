// The velmora tool at film scale: each subcommand run as its own process
// on a long Annex B stream (a real 259-frame stream repeated, written at
// run time into a temporary directory), with its peak resident memory
// and its throughput as counters. Memory should not grow with the number
// of frames.
//
// VELMORA_BENCH_REPEATS sets how often the stream is repeated (4000 by
// default: 1,036,000 frames, 131 MB); VELMORA_BENCH_TOOL names another
// build of the tool to measure (an older one, for comparison).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  std::string hevc, json;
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

void subcommand(benchmark::State& state, std::vector<std::string> args, bool on_json) {
  LongStream& s = long_stream();
  if (on_json && !fs::exists(s.json)) run_child({"export-json", s.hevc}, s.json);
  const std::string input = on_json ? s.json : s.hevc;
  for (std::string& a : args)
    if (a == "IN") a = input;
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
  state.counters["frames"] = static_cast<double>(s.frames);
  state.counters["input_MB_per_s"] = input_bytes / 1e6 / run.seconds;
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

#define VELMORA_TOOL_BENCH(name, on_json, ...)                                                    \
  void name(benchmark::State& state) { subcommand(state, {__VA_ARGS__}, on_json); }              \
  BENCHMARK(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

VELMORA_TOOL_BENCH(validate, false, "validate", "--quiet", "IN");
VELMORA_TOOL_BENCH(inspect_summary, false, "inspect", "IN");
VELMORA_TOOL_BENCH(inspect_json, false, "inspect", "--format", "json", "IN");
VELMORA_TOOL_BENCH(inspect_table, false, "inspect", "--format", "table", "IN");
VELMORA_TOOL_BENCH(export_json, false, "export-json", "IN");
// The LUT goes to a file: an older tool replaced a device given as -o.
VELMORA_TOOL_BENCH(lut_frame, false, "lut", "IN", "--peak", "1000", "--grid", "5", "--frame", "1000", "-o", lut_file_arg());
VELMORA_TOOL_BENCH(lut_per_scene, false, "lut", "IN", "--peak", "1000", "--grid", "2", "--per-scene", "-o", out_dir_arg());
VELMORA_TOOL_BENCH(encode_from_json, true, "encode", "IN");
VELMORA_TOOL_BENCH(validate_json, true, "validate", "--quiet", "IN");

}  // namespace
