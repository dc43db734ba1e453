// Writing results so that a failure never leaves a half-written file in
// place of a good one, and nothing but a regular file is ever replaced.
#ifndef VELMORA_TOOLS_SUPPORT_OUTPUT_FILES_H
#define VELMORA_TOOLS_SUPPORT_OUTPUT_FILES_H

#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>

#include "support/fd_output.h"

namespace velmora_cli {

// The name of a file or set being written, beside its target until it is
// renamed into place: hidden, and short enough to fit beside any name.
inline constexpr const char* kTemporaryPattern = ".velmora-XXXXXX";

// Writes `content` to `path`, by these rules:
// - a missing name or a regular file: written to a temporary file beside it
//   and renamed over it (an existing file keeps its permission bits);
// - a character device or FIFO (/dev/null, a pipe): written in place;
// - a symbolic link: the rules apply to the file it leads to, and a link
//   to a missing file is refused;
// - a file without write permission (for root too: no write bit at all)
//   or anything else (a directory, a block device, a socket): refused.
// Throws CommandError naming the path and the reason.
void write_file_atomically(const std::string& path, const std::string& content);

// The same rules for an output written as it is made: stream() takes the
// content, commit() finishes it (renames a temporary file into place). An
// OutputFile destroyed without commit() leaves the target as it was (a
// device or FIFO has had its bytes). Throws CommandError.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return stream_; }
  void commit();
  // The output goes to a temporary file, which can be written again
  // before commit(); a device or FIFO cannot.
  bool rewritable() const { return !temporary_.empty(); }
  // Writes `text` at `offset` of what was written so far (rewritable()
  // outputs only). Throws CommandError.
  void rewrite(unsigned long long offset, const std::string& text);
  // The temporary file that commit() renames into place, flushed, so that
  // what was written can be read back first; empty for a device or FIFO.
  const std::string& written_so_far();

 private:
  std::string path_;     // as given, for messages
  std::string target_;   // where it goes, links followed
  std::string temporary_;  // empty when written in place
  std::unique_ptr<FdOutputBuffer> buffer_;
  std::ostream stream_{nullptr};
  bool done_ = false;
};

// Throws CommandError when `path` exists and is not a regular file (a
// directory, a device, a FIFO, a socket): for outputs that are only ever
// made as files (pictures, videos), which never replace those.
void refuse_to_replace_non_regular(const std::string& path);

// Makes a temporary file beside `path`, named with its extension (by which
// libavformat chooses a container), with the mode a file at `path` has or a
// new one gets, for an output renamed into place when it is whole; returns
// its name. Throws CommandError.
std::string temporary_file_beside(const std::string& path);

// The permission bits of a new file: 0666 less the process's umask.
mode_t default_file_mode();

// Why the user may not replace what `path` (of `mode`, from stat) holds,
// or empty when they may: no write permission, or no write bit at all
// (which root would ignore).
std::string read_only_reason(const std::string& path, mode_t mode);

// Creates `dir` and its parents when missing; throws CommandError when it
// cannot, or when `dir` is a file.
void ensure_directory(const std::string& dir);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_OUTPUT_FILES_H
