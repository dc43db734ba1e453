/*
 * Switches the process into the target directory just long enough for the library's dump call,
 * then goes back and checks that the file turned up. The working directory is shared by the whole
 * process, so a relative path another thread opens meanwhile resolves there too. The dump's own
 * path is therefore made absolute before the switch.
 */
#include "host/curve_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/command.h"
#include "velmora/diagnostics.h"
#include "host/frame_modules.h"

namespace velmora_cli {

namespace {

// Returns to the working directory it was made in, through a descriptor so
// that a renamed parent does not matter.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& into) : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (saved_ < 0) throw CommandError(std::string("cannot note the working directory: ") + std::strerror(errno));
    if (chdir(into.c_str()) != 0) {
      // close() may overwrite errno, so it is kept first. A throwing constructor gets no
      // destructor call, hence the close by hand.
      const int error = errno;
      close(saved_);
      throw CommandError("cannot enter " + into + ": " + std::strerror(error));
    }
  }
  ~WorkingDirectory() {
    if (fchdir(saved_) != 0) std::perror("velmora: returning to the working directory");
    close(saved_);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  int saved_;
};

}  // namespace

std::string write_curve_dump(const HDR10PlusParsedMetaData& record, const Lut& lut, const std::string& directory) {
  const TMParams_perCase params = host_params(lut.display);
  const velmora::FramePlan plan = velmora::plan_frame(frame_modules(), params, record);

  const std::filesystem::path path = std::filesystem::absolute(directory) / kCurveDumpName;
  std::error_code ignored;
  // An earlier dump left here would satisfy the exists() check below even if the library wrote
  // nothing.
  std::filesystem::remove(path, ignored);
  {
    WorkingDirectory inside(directory);
    debug_dump_to_file_tone_mapping_curve(&params, &plan.curve, 1.0f / plan.peak, &lut.grid);
  }
  if (!std::filesystem::exists(path)) throw CommandError("the library could not write " + path.string());
  return path.string();
}

}  // namespace velmora_cli
