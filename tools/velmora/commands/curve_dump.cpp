/*
 * Rebuilds the tone curve that one metadata record gives on one display and has the library dump
 * it as text. scene_peak() feeds frame_curve(), whose result write_curve_dump() hands to the
 * library's dump function. The working directory belongs to the whole process and changes while
 * the dump is written, so no other thread may rely on relative paths during that time.
 */
#include "commands/curve_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "commands/command.h"
#include "velmora/diagnostics.h"
#include "commands/ootf_curve.h"

namespace velmora_cli {

namespace {

// Returns to the working directory it was made in, through a descriptor so
// that a renamed parent does not matter.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& into) : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (saved_ < 0) throw CommandError(std::string("cannot note the working directory: ") + std::strerror(errno));
    if (chdir(into.c_str()) != 0) {
      // close() may change errno, and the destructor does not run when the constructor throws, so
      // the error is saved and the descriptor closed here.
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

float scene_peak(const HDR10PlusParsedMetaData& m) {
  const uint32_t largest = std::max({m.maxscl[0][0], m.maxscl[0][1], m.maxscl[0][2]});
  const unsigned count = std::min<unsigned>(m.num_distribution_maxrgb_percentiles[0], 15);
  uint32_t p = std::min<uint32_t>(largest, 100000);
  for (unsigned i = 0; i < count; ++i) {
    if (m.distribution_maxrgb_percentages[0][i] != 99) continue;
    p = m.distribution_maxrgb_percentiles[0][i];
    // A maxscl of 50000, 30000 and 20000 with a 99th percentile of 60000 gives 50000, returned as
    // 0.5.
    if (largest != 0) p = std::min(p, std::min<uint32_t>(largest, 100000));
    break;
  }
  return static_cast<float>(p) * 0.00001f;
}

FrameCurve frame_curve(const HDR10PlusParsedMetaData& record, const Display& display) {
  FrameCurve f;
  f.params = host_params(display);
  f.scene_peak = scene_peak(record);
  const float display_peak = f.params.max_luminance / 10000.0f;
  // A 1000 cd/m2 display (0.1) and a scene peak of 0.4 give 1 / 0.4 = 2.5.
  f.input_scale = 1.0f / (display_peak > f.scene_peak ? display_peak : f.scene_peak);
  std::memset(&f.curve, 0, sizeof f.curve);
  if (!ootf_curve_params(record, &f.curve, f.params.max_luminance, f.scene_peak * 10000.0f))
    throw CommandError("the OOTF module libvelmoraootf.so is not available");
  return f;
}

std::string write_curve_dump(const HDR10PlusParsedMetaData& record, const Lut& lut, const std::string& directory) {
  const FrameCurve f = frame_curve(record, lut.display);
  // Made absolute before the directory changes, so that it names the same file inside and after
  // the block.
  const std::filesystem::path path = std::filesystem::absolute(directory) / kCurveDumpName;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  {
    WorkingDirectory inside(directory);
    debug_dump_to_file_tone_mapping_curve(&f.params, &f.curve, f.input_scale, &lut.grid);
  }
  if (!std::filesystem::exists(path)) throw CommandError("the library could not write " + path.string());
  return path.string();
}

}  // namespace velmora_cli
