/*
 * Keeps a list of the files a command reads and checks output paths against it. Files are matched
 * by device and inode, so another spelling, a symbolic link or a hard link is recognised too.
 */
#include "support/read_inputs.h"

#include <sys/stat.h>

#include <vector>

#include "support/command.h"

namespace velmora_cli {

namespace {

struct NotedInput {
  std::string path;
  dev_t device;
  ino_t inode;
};

// One list for the whole process, without a lock.
std::vector<NotedInput>& noted() {
  static std::vector<NotedInput> inputs;
  return inputs;
}

}  // namespace

void note_input_file(const std::string& path) {
  struct stat info {};
  if (path.empty() || path == "-" || stat(path.c_str(), &info) != 0) return;
  noted().push_back({path, info.st_dev, info.st_ino});
}

void forget_input_files() { noted().clear(); }

void refuse_to_replace_an_input(const std::string& path) {
  struct stat info {};
  // A path that cannot be examined, such as a name not yet in use, passes: there is no known file
  // to protect.
  if (stat(path.c_str(), &info) != 0) return;
  for (const NotedInput& input : noted())
    if (info.st_dev == input.device && info.st_ino == input.inode)
      throw CommandError("cannot write " + path + ": it is the input " + input.path +
                         ", which an output never replaces");
}

}  // namespace velmora_cli
