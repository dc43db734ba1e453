#include "commands/output_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "commands/command.h"

namespace velmora_cli {

void refuse_to_replace_non_regular(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (error || status.type() == std::filesystem::file_type::not_found) return;
  if (status.type() != std::filesystem::file_type::regular)
    throw CommandError("cannot write " + path + ": it exists and is not a regular file");
}

void write_file_atomically(const std::string& path, const std::string& content) {
  refuse_to_replace_non_regular(path);
  const std::string temporary = path + ".part" + std::to_string(getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) throw CommandError("cannot write " + path + ": " + std::strerror(errno));
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  const int write_errno = errno;
  if (std::fclose(file) != 0 || !written) {
    std::remove(temporary.c_str());
    throw CommandError("cannot write " + path + ": " + std::strerror(written ? errno : write_errno));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int rename_errno = errno;
    std::remove(temporary.c_str());
    throw CommandError("cannot write " + path + ": " + std::strerror(rename_errno));
  }
}

void ensure_directory(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw CommandError("cannot create directory " + dir + ": " + error.message());
  if (!std::filesystem::is_directory(dir, error)) throw CommandError(dir + " is not a directory");
}

}  // namespace velmora_cli
