/*
 * Builds a set of files in a staging directory and swaps that directory with the target. The
 * constructor refuses a target whose content may not be lost, then creates the staging directory
 * beside it; callers write there through path_of(). commit() sets the mode, moves the staging
 * directory into place and deletes the old set. Until committed_ is set, the destructor removes
 * whatever stands under the staging name.
 */
#include "support/output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/command.h"
#include "support/output_files.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace fs = std::filesystem;

namespace {

// "out/" has "out" as its parent path, which would put the staging directory inside the target
// instead of beside it. A lone "/" is kept.
std::string without_final_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool names_a_file(const std::string& output) {
  if (output.empty() || output.back() == '/') return false;
  std::error_code error;
  // Asked before the extension: an existing directory "v1.2" is a directory, while an unused name
  // "v1.2" counts as a file.
  if (fs::is_directory(output, error)) return false;
  return fs::path(output).has_extension() || fs::exists(output, error);
}

void check_set_directory_name(const std::string& output, size_t count) {
  const std::string files = counted(count, "file", "files");
  if (names_a_file(output))
    throw CommandError(output + " names a file, but this writes " + files +
                       ": give --frame, or name a directory (an existing one, or a new one ending with /)");
  std::error_code error;
  // Reached only when the output does not name a file, so a name that is neither a directory nor
  // ends with / is a new one without an extension.
  if (output.back() != '/' && !fs::is_directory(output, error))
    throw CommandError(output + " does not exist: name a new directory with a final / (" + output +
                       "/) to have it made");
}

OutputSet::OutputSet(const std::string& target, std::function<bool(const std::string&)> belongs)
    : target_(without_final_slash(target)) {
  std::error_code error;
  if (fs::is_directory(target_, error)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(target_, error)) {
      const std::string name = entry.path().filename().string();
      // One foreign entry, a subdirectory included, is enough to refuse, because commit() deletes
      // the old directory with all it holds.
      if (!entry.is_regular_file(error) || !belongs(name))
        throw CommandError(target_ + " holds " + name +
                           ", which is not from an earlier set like this one: write into an empty or new directory");
    }
    if (error) throw CommandError("cannot read directory " + target_ + ": " + error.message());
    // The set replaces the directory: one the user may not write keeps its
    // set, as a read-only file keeps its content.
    struct stat info {};
    if (stat(target_.c_str(), &info) == 0) {
      const std::string read_only = read_only_reason(target_, info.st_mode);
      if (!read_only.empty()) throw CommandError("cannot write into " + target_ + ": " + read_only);
    }
  } else if (fs::exists(target_, error)) {
    throw CommandError(target_ + " is not a directory");
  }
  const fs::path where(target_);
  const fs::path parent = where.has_parent_path() ? where.parent_path() : fs::path(".");
  // Only the parents are made; the target itself first appears in commit(), so a failed run leaves
  // no empty target.
  fs::create_directories(parent, error);
  if (error) throw CommandError("cannot create directory " + parent.string() + ": " + error.message());
  std::string pattern = (parent / kTemporaryPattern).string();
  // mkdtemp fills in the X's of pattern in place, so the string then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr)
    throw CommandError("cannot create a directory beside " + target_ + ": " + std::strerror(errno));
  staging_ = pattern;
}

OutputSet::~OutputSet() {
  if (committed_) return;
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
}

void OutputSet::commit() {
  std::error_code error;
  // mkdtemp made it for its owner alone; a set directory gets the mode a
  // new directory gets, or the one it replaces.
  struct stat info {};
  // For a new target, 0777 under a mask of 022 becomes 0755.
  mode_t mode = 0777;
  if (stat(target_.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  if (chmod(staging_.c_str(), mode) != 0)
    throw CommandError("cannot write " + target_ + ": " + std::strerror(errno));
  // With nothing to replace, one rename is enough, and the staging name is gone afterwards.
  if (!fs::exists(target_, error)) {
    if (std::rename(staging_.c_str(), target_.c_str()) != 0)
      throw CommandError("cannot move the files into " + target_ + ": " + std::strerror(errno));
    committed_ = true;
    return;
  }
  // The new set and the old one trade places in one step; the old one,
  // now in the temporary directory, goes with it.
  if (renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0) {
    // Only these two errors lead to the fallback; for others, such as a lack of permission, the
    // old set stays in place and the destructor clears the staging directory.
    if (errno != EINVAL && errno != ENOSYS)
      throw CommandError("cannot move the files into " + target_ + ": " + std::strerror(errno));
    // A file system without the exchange: the old set steps aside first.
    const std::string old = staging_ + ".old";
    // Between this rename and the next the target name does not exist, so the exchange is
    // preferred where it works.
    if (std::rename(target_.c_str(), old.c_str()) != 0)
      throw CommandError("cannot move the files into " + target_ + ": " + std::strerror(errno));
    if (std::rename(staging_.c_str(), target_.c_str()) != 0) {
      // Saved because the rename that puts the old set back may change errno, and the message must
      // give the first cause.
      const int move_errno = errno;
      std::rename(old.c_str(), target_.c_str());
      throw CommandError("cannot move the files into " + target_ + ": " + std::strerror(move_errno));
    }
    // Gives the old set the staging name, as the exchange does, so the removal below serves both
    // ways.
    fs::rename(old, staging_, error);
  }
  // A failed removal is not reported: the new set is already in place.
  fs::remove_all(staging_, error);
  committed_ = true;
}

}  // namespace velmora_cli
