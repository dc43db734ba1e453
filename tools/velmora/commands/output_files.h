// Writing results so that a failure never leaves a half-written file in
// place of a good one.
#ifndef VELMORA_TOOLS_COMMANDS_OUTPUT_FILES_H
#define VELMORA_TOOLS_COMMANDS_OUTPUT_FILES_H

#include <string>

namespace velmora_cli {

// Writes `content` to a temporary file beside `path` and renames it over
// `path`. Throws CommandError naming the path and the system's reason, and
// when `path` names something other than a regular file (a device, a FIFO,
// a directory), which it leaves alone.
void write_file_atomically(const std::string& path, const std::string& content);

// Throws CommandError when `path` exists and is not a regular file (a
// directory, a device, a FIFO, a socket): outputs never replace those.
void refuse_to_replace_non_regular(const std::string& path);

// Creates `dir` and its parents when missing; throws CommandError when it
// cannot, or when `dir` is a file.
void ensure_directory(const std::string& dir);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_OUTPUT_FILES_H
