// A set of files (one LUT or payload per frame or scene) that reaches its
// directory whole: written into a temporary directory beside the target
// and moved into place at the end, so that a failure half way leaves the
// old set, and a new set never mixes with an old one.
#ifndef VELMORA_TOOLS_SUPPORT_OUTPUT_SET_H
#define VELMORA_TOOLS_SUPPORT_OUTPUT_SET_H

#include <functional>
#include <string>

namespace velmora_cli {

// What -o names for a command that writes one file or a set: a name with
// a file extension is a file, a directory must exist or end with '/'.
// True when `output` names a file.
bool names_a_file(const std::string& output);

// Throws CommandError when `output` cannot be a directory for a set of
// `count` files: it names a file, or a new directory without a final '/'.
void check_set_directory_name(const std::string& output, size_t count);

class OutputSet {
 public:
  // `target`: the directory the set goes to. `belongs` tells the names of
  // files an earlier set of this kind holds: a target holding anything
  // else is refused, since the new set replaces the directory's content.
  // Throws CommandError.
  OutputSet(const std::string& target, std::function<bool(const std::string&)> belongs);
  ~OutputSet();  // removes the temporary directory unless committed
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // The target as given, without a final '/'.
  const std::string& target() const { return target_; }
  // Where the file `name` of the set is written until commit().
  std::string path_of(const std::string& name) const { return staging_ + "/" + name; }
  const std::string& staging() const { return staging_; }

  // Moves the set into place, replacing an earlier one. Throws CommandError.
  void commit();

 private:
  std::string target_;
  std::string staging_;
  bool committed_ = false;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_OUTPUT_SET_H
