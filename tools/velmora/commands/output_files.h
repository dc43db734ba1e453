// Writing results so that a failure never leaves a half-written file in
// place of a good one, and nothing but a regular file is ever replaced.
#ifndef VELMORA_TOOLS_COMMANDS_OUTPUT_FILES_H
#define VELMORA_TOOLS_COMMANDS_OUTPUT_FILES_H

#include <string>

namespace velmora_cli {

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

// Creates `dir` and its parents when missing; throws CommandError when it
// cannot, or when `dir` is a file.
void ensure_directory(const std::string& dir);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_OUTPUT_FILES_H
