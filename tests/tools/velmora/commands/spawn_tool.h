// Runs the velmora program as a separate process (started with posix_spawn),
// for what shows only there: standard input and output as files, pipes and
// devices, and the close of standard output at exit.
#ifndef VELMORA_TESTS_TOOLS_SPAWN_TOOL_H
#define VELMORA_TESTS_TOOLS_SPAWN_TOOL_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

extern char** environ;

namespace velmora_test {

struct Spawned {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out, err;
};

// Runs the tool on `args`; standard output goes to `out_path` (a file in
// `dir` when empty), standard input comes from `stdin_bytes` through a pipe
// (or /dev/null when empty).
inline Spawned spawn_tool(const std::vector<std::string>& args, const std::filesystem::path& dir,
                          const std::string& out_path = "", const std::string& stdin_bytes = "") {
  std::vector<std::string> all = {VELMORA_TOOL_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out_file = out_path.empty() ? (dir / "out.txt").string() : out_path;
  const std::string err_file = (dir / "err.txt").string();
  int pipe_fds[2] = {-1, -1};
  Spawned result;
  if (pipe(pipe_fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[0]);
  // The child may stop reading early: a write to a closed pipe must not
  // end the test.
  for (size_t done = 0; started && done < stdin_bytes.size();) {
    const ssize_t n = write(pipe_fds[1], stdin_bytes.data() + done, stdin_bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(pipe_fds[1]);
  if (started) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (out_path.empty()) result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_SPAWN_TOOL_H
