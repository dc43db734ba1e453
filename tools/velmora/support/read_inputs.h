// The files a command reads, so that none of its outputs replaces one: an
// output named like its input (or reaching it through a link) would
// otherwise be renamed over it as any old output is.
#ifndef VELMORA_TOOLS_SUPPORT_READ_INPUTS_H
#define VELMORA_TOOLS_SUPPORT_READ_INPUTS_H

#include <string>

namespace velmora_cli {

// Notes `path` as read by the running command ("-", empty names and
// missing files are left out). Called from the command's own thread as an
// input is opened, before its outputs are made.
void note_input_file(const std::string& path);

// Forgets every noted input: each command starts with none.
void forget_input_files();

// Throws CommandError when `path` is, after links, the same file (device
// and inode) as a noted input.
void refuse_to_replace_an_input(const std::string& path);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_READ_INPUTS_H
