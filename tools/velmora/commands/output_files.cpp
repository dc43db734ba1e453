/*
 * Resolves a symbolic link, examines what the target is, and then takes one of two routes. Devices
 * and FIFOs are opened and written directly; a regular or missing file gets its content through a
 * temporary neighbour renamed into place. Both routes send the bytes through write_all and report
 * through fail, which names the path the user gave, not the resolved one.
 */
#include "commands/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "commands/command.h"

namespace velmora_cli {

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
  throw CommandError("cannot write " + path + ": " + reason);
}

// Writes all of `content` to `fd`; false with errno set on a failure.
bool write_all(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    // write may take fewer bytes than offered, say 4096 of 10000; the next round then starts at
    // byte 4096.
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A device or a FIFO is the reader's: it is opened and written, never
// replaced.
void write_in_place(const std::string& shown, const std::string& target, const std::string& content) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) fail(shown, std::strerror(errno));
  const bool written = write_all(fd, content);
  // Saved because close may change errno. An error from close is reported only when the write
  // itself succeeded.
  const int write_errno = errno;
  if (close(fd) != 0 && written) fail(shown, std::strerror(errno));
  if (!written) fail(shown, std::strerror(write_errno));
}

mode_t default_file_mode() {
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives new
  // files mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void replace_regular(const std::string& shown, const std::string& target, const std::string& content, mode_t mode) {
  const std::filesystem::path where(target);
  const std::string dir = where.has_parent_path() ? where.parent_path().string() : ".";
  // The temporary file shares the target's directory because rename does not work across file
  // systems. For out/a.json the pattern is out/.a.json.XXXXXX, whose last six characters mkstemp
  // overwrites.
  std::string temporary = dir + "/." + where.filename().string() + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) fail(shown, std::strerror(errno));
  bool written = write_all(fd, content);
  int error = errno;
  // mkstemp creates the file for its owner alone, so the wanted mode is set before the rename
  // gives the file its final name.
  if (written && fchmod(fd, mode) != 0) {
    written = false;
    error = errno;
  }
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && std::rename(temporary.c_str(), target.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temporary.c_str());
    fail(shown, std::strerror(error));
  }
}

}  // namespace

void write_file_atomically(const std::string& path, const std::string& content) {
  std::string target = path;
  struct stat info {};
  // lstat looks at the link itself, where stat would follow it. Renaming over the unresolved path
  // would replace the link and leave its target unchanged.
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      std::error_code ignored;
      fail(path, "a symbolic link to " + std::filesystem::read_symlink(path, ignored).string() + ", which " +
                     (errno == ENOENT ? std::string("does not exist") : std::strerror(errno)));
    }
    target = resolved;
    std::free(resolved);
  }
  if (stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) fail(path, std::strerror(errno));
    replace_regular(path, target, content, default_file_mode());
    return;
  }
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    write_in_place(path, target, content);
    return;
  }
  if (!S_ISREG(info.st_mode))
    fail(path, S_ISDIR(info.st_mode) ? "it is a directory" : "not a regular file, character device or FIFO");
  // As cp: a file the user may not write is not replaced. Root may write
  // anything, so a file without any write bit counts as read-only for root
  // too.
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  if (access(target.c_str(), W_OK) != 0) fail(path, std::string(std::strerror(errno)) + " (mode " + mode + ")");
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) fail(path, std::string("the file is read-only (mode ") + mode + ")");
  replace_regular(path, target, content, info.st_mode & 07777);
}

void ensure_directory(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw CommandError("cannot create directory " + dir + ": " + error.message());
  if (!std::filesystem::is_directory(dir, error)) throw CommandError(dir + " is not a directory");
}

}  // namespace velmora_cli
