// velmora generate against decoding alone (FFmpeg's -f null), and sync
// against generate (the stream's own generated metadata fitted back to
// it), in the same run, on each real 1920x800-class picture fixture repeated into a longer
// stream, at one and four threads. Each is run three times in turn; the
// fastest of each counts, as the machine's other load only slows runs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRepeats = 16;
constexpr int kRuns = 3;

// Seconds the program took, or a negative number when it failed.
double run_seconds(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// The fixture's stream `kRepeats` times over, in the temporary directory.
std::string long_stream(const std::string& name) {
  const fs::path path = fs::temp_directory_path() / ("velmora-generate-bench-" + name);
  if (!fs::exists(path)) {
    std::ifstream in(std::string(VELMORA_BENCH_DATA_DIR) + "/pictures/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kRepeats; ++i) out << bytes;
  }
  return path.string();
}

void generate_against_decoding(benchmark::State& state, const std::string& name, int fixture_frames) {
  const std::string input = long_stream(name);
  const std::string threads = std::to_string(state.range(0));
  double generate = 1e30, decode = 1e30;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      const double g = run_seconds({VELMORA_BENCH_TOOL_PROGRAM, "generate", input, "--threads", threads, "-o", "/dev/null"});
      const double d = run_seconds({"ffmpeg", "-v", "error", "-threads", threads, "-i", input, "-f", "null", "-"});
      if (g < 0 || d < 0) {
        state.SkipWithError("a run failed (is ffmpeg installed?)");
        return;
      }
      generate = std::min(generate, g);
      decode = std::min(decode, d);
    }
    state.SetIterationTime(generate);
  }
  const double frames = static_cast<double>(fixture_frames) * kRepeats;
  state.counters["generate_fps"] = frames / generate;
  state.counters["decode_fps"] = frames / decode;
  state.counters["generate_vs_decode"] = decode / generate;
}

// sync measures what generate measures and aligns; it should keep at least
// 0.8 of generate's speed.
void sync_against_generate(benchmark::State& state, const std::string& name) {
  const std::string input = long_stream(name);
  const std::string threads = std::to_string(state.range(0));
  const std::string metadata = input + ".json";
  if (run_seconds({VELMORA_BENCH_TOOL_PROGRAM, "generate", input, "-o", metadata}) < 0) {
    state.SkipWithError("generate failed");
    return;
  }
  double generate = 1e30, sync = 1e30;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      const double g = run_seconds({VELMORA_BENCH_TOOL_PROGRAM, "generate", input, "--threads", threads, "-o", "/dev/null"});
      const double s = run_seconds(
          {VELMORA_BENCH_TOOL_PROGRAM, "sync", input, "--metadata", metadata, "--threads", threads, "-o", "/dev/null"});
      if (g < 0 || s < 0) {
        state.SkipWithError("a run failed");
        return;
      }
      generate = std::min(generate, g);
      sync = std::min(sync, s);
    }
    state.SetIterationTime(sync);
  }
  fs::remove(metadata);
  state.counters["sync_vs_generate"] = generate / sync;
}

void tos_s01(benchmark::State& state) { generate_against_decoding(state, "ToS-s01.h265", 6); }
void sync_s01(benchmark::State& state) { sync_against_generate(state, "ToS-s01.h265"); }
void sync_s07(benchmark::State& state) { sync_against_generate(state, "ToS-s07.h265"); }
BENCHMARK(sync_s01)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(sync_s07)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
void tos_s07(benchmark::State& state) { generate_against_decoding(state, "ToS-s07.h265", 9); }
BENCHMARK(tos_s01)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tos_s07)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
