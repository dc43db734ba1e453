/*
 * Gives tests temporary files that clean up after themselves, and a way to read back what the
 * process writes to standard error. The capture is a pair of calls: the first swaps descriptor 2
 * for a temporary file, the second needs the saved descriptor and path to undo that and return the
 * text.
 */
#include "support/scratch_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path ScratchDir::copy_in(const std::string& from, const std::string& name) const {
  const fs::path to = path_ / name;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  return to;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string capture_stderr_begin(int* saved_fd, fs::path* file) {
  std::string pattern = (fs::temp_directory_path() / "velmora-stderr-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  *file = pattern;
  // Text buffered earlier must leave before the swap, or it would land in the capture.
  std::fflush(stderr);
  *saved_fd = dup(2);
  dup2(fd, 2);
  close(fd);
  return {};
}

std::string capture_stderr_end(int saved_fd, const fs::path& file) {
  // Flushed while descriptor 2 is still the file, so that the last buffered text is captured.
  std::fflush(stderr);
  dup2(saved_fd, 2);
  close(saved_fd);
  std::string text = read_file(file);
  std::error_code ignored;
  fs::remove(file, ignored);
  return text;
}

}  // namespace velmora_test
