/*
 * Puts command output into files so that a target is either replaced whole or left as it was.
 * OutputFile resolves the target, opens a temporary file beside it (or the device or FIFO itself)
 * and passes stream() writes to that descriptor. An empty temporary_ marks output written in
 * place, and the methods branch on it. commit() must come last: without it the destructor removes
 * the temporary file. The free functions supply the checks and modes, and a temporary name for
 * callers that do their own writing.
 */
#include "support/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/command.h"
#include "support/read_inputs.h"

namespace velmora_cli {

void refuse_to_replace_non_regular(const std::string& path) {
  refuse_to_replace_an_input(path);
  std::error_code error;
  // symlink_status() does not follow links, so a symbolic link is refused even when it leads to a
  // regular file, whereas OutputFile follows it.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (error || status.type() == std::filesystem::file_type::not_found) return;
  if (status.type() != std::filesystem::file_type::regular)
    throw CommandError("cannot write " + path + ": it exists and is not a regular file");
}

std::string read_only_reason(const std::string& path, mode_t mode) {
  // As cp: what the user may not write is not replaced. Root may write
  // anything, so a node without any write bit counts as read-only for root
  // too.
  char shown[8];
  std::snprintf(shown, sizeof shown, "%04o", static_cast<unsigned>(mode & 07777));
  if (access(path.c_str(), W_OK) != 0) return std::string(std::strerror(errno)) + " (mode " + shown + ")";
  // Reached when access() allows the write, as it does for root on mode 0444. `mode` must still
  // hold the file type bits, since S_ISDIR reads them.
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return std::string(S_ISDIR(mode) ? "the directory" : "the file") + " is read-only (mode " + shown + ")";
  return "";
}

mode_t default_file_mode() {
  // umask() reports the old mask only by setting a new one, so it is put back at once. A mask of
  // 022 gives 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
  throw CommandError("cannot write " + path + ": " + reason);
}


}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), target_(path) {
  refuse_to_replace_an_input(path);
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      // Saved first, since read_symlink() below may change errno.
      const int error = errno;
      std::error_code ignored;
      fail(path, "a symbolic link to " + std::filesystem::read_symlink(path, ignored).string() + ", which " +
                     (error == ENOENT ? std::string("does not exist") : std::strerror(error)));
    }
    // Renaming over the resolved name replaces the file and keeps the link.
    target_ = resolved;
    std::free(resolved);
  }
  mode_t mode = 0;
  if (stat(target_.c_str(), &info) != 0) {
    if (errno != ENOENT) fail(path, std::strerror(errno));
    mode = default_file_mode();
  } else if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    // A device or a FIFO is the reader's: it is opened and written, never
    // replaced.
    const int fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(path, std::strerror(errno));
    buffer_ = std::make_unique<FdOutputBuffer>(fd);
    stream_.rdbuf(buffer_.get());
    return;
  } else if (!S_ISREG(info.st_mode)) {
    fail(path, S_ISDIR(info.st_mode) ? "it is a directory" : "not a regular file, character device or FIFO");
  } else {
    const std::string read_only = read_only_reason(target_, info.st_mode);
    if (!read_only.empty()) fail(path, read_only);
    mode = info.st_mode & 07777;  // the replacement keeps the file's mode
  }
  const std::filesystem::path where(target_);
  // The same directory keeps the rename within one file system; a bare name such as "out.cube"
  // gives ".".
  const std::string dir = where.has_parent_path() ? where.parent_path().string() : ".";
  // A short name of its own: NAME plus a suffix would not fit beside a
  // name near the 255-byte limit.
  std::string temporary = dir + "/" + kTemporaryPattern;
  const int fd = mkstemp(temporary.data());
  if (fd < 0) fail(path, std::strerror(errno));
  // mkstemp() creates the file with mode 0600, and fchmod() is not subject to the umask.
  if (fchmod(fd, mode) != 0) {
    const int error = errno;
    // The destructor does not run when the constructor throws, so the cleanup is done here.
    close(fd);
    unlink(temporary.c_str());
    fail(path, std::strerror(error));
  }
  temporary_ = temporary;
  buffer_ = std::make_unique<FdOutputBuffer>(fd);
  stream_.rdbuf(buffer_.get());
}

OutputFile::~OutputFile() {
  if (done_) return;
  stream_.rdbuf(nullptr);
  if (buffer_) buffer_->close();
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::commit() {
  // Set first, so the destructor does nothing afterwards; each failure below therefore unlinks the
  // temporary file itself.
  done_ = true;
  stream_.flush();
  const bool written = buffer_->close();
  const int error = buffer_->error();
  // Renamed only after close() succeeds, so a failed write never reaches the target.
  if (written && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int rename_error = errno;
    unlink(temporary_.c_str());
    fail(path_, std::strerror(rename_error));
  }
  if (!written) {
    if (!temporary_.empty()) unlink(temporary_.c_str());
    fail(path_, std::strerror(error));
  }
}

void OutputFile::rewrite(unsigned long long offset, const std::string& text) {
  if (!rewritable()) fail(path_, "it cannot be written again in place");
  // Earlier bytes must leave the stream before write_at() changes some of them.
  stream_.flush();
  if (!buffer_->write_at(offset, text.data(), text.size())) fail(path_, std::strerror(buffer_->error()));
}

const std::string& OutputFile::written_so_far() {
  stream_.flush();
  // EIO stands in when the stream failed but the buffer holds no error number.
  if (!stream_) fail(path_, std::strerror(buffer_->error() != 0 ? buffer_->error() : EIO));
  return temporary_;
}

void write_file_atomically(const std::string& path, const std::string& content) {
  OutputFile file(path);
  file.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
  file.commit();
}

void ensure_directory(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) throw CommandError("cannot create directory " + dir + ": " + error.message());
  // Follows links, so a link to a directory is accepted.
  if (!std::filesystem::is_directory(dir, error)) throw CommandError(dir + " is not a directory");
}

}  // namespace velmora_cli

namespace velmora_cli {

std::string temporary_file_beside(const std::string& path) {
  // Made here so that no other run takes the name.
  const std::filesystem::path where(path);
  const std::string dir = where.has_parent_path() ? where.parent_path().string() : ".";
  const std::string extension = where.extension().string();
  std::string temporary = dir + "/" + kTemporaryPattern + extension;
  // The suffix length tells mkstemps() where the X's end: "clip.mkv" gives ".velmora-XXXXXX.mkv"
  // and 4.
  const int fd = mkstemps(temporary.data(), static_cast<int>(extension.size()));
  if (fd < 0) throw CommandError("cannot write " + path + ": " + std::strerror(errno));
  // mkstemps() makes the file for its owner alone; the output gets the
  // mode a new file gets, or the one of the file it replaces.
  struct stat existing {};
  const mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : default_file_mode();
  const bool moded = fchmod(fd, mode) == 0;
  const int error = errno;
  close(fd);
  if (!moded) {
    std::remove(temporary.c_str());
    throw CommandError("cannot write " + path + ": " + std::strerror(error));
  }
  // The file stays, empty and closed; the caller must rename or remove it.
  return temporary;
}

}  // namespace velmora_cli
