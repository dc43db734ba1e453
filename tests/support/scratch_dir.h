// A temporary directory removed with everything in it at scope exit.
#ifndef VELMORA_TESTS_SUPPORT_SCRATCH_DIR_H
#define VELMORA_TESTS_SUPPORT_SCRATCH_DIR_H

#include <filesystem>
#include <string>

namespace velmora_test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Copies `from` into the directory as `name`.
  std::filesystem::path copy_in(const std::string& from, const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Runs `body` with the process's standard error sent to a file and returns
// what was written.
template <typename Body>
std::string capture_stderr(Body&& body);

std::string capture_stderr_begin(int* saved_fd, std::filesystem::path* file);
std::string capture_stderr_end(int saved_fd, const std::filesystem::path& file);

template <typename Body>
std::string capture_stderr(Body&& body) {
  int saved = -1;
  std::filesystem::path file;
  capture_stderr_begin(&saved, &file);
  body();
  return capture_stderr_end(saved, file);
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_SCRATCH_DIR_H
