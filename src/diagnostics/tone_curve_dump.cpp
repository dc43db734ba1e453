// A text file from which one frame's tone curve can be plotted: the
// display's range, the LUT grid and the curve at 1024 points spread evenly
// over the PQ code range.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "diagnostics/pq_eotf_table.h"
#include "platform/logging.h"
#include "velmora/diagnostics.h"
#include "velmora/grid_limit.h"
#include "velmora/tone_curve.h"

namespace {

constexpr unsigned kPoints = 1024;
constexpr unsigned kGridEntries = velmora::kMaxGridSize;
constexpr const char kFunction[] = "debug_dump_to_file_tone_mapping_curve";

// The dump's name is fixed and in the working directory, where another user
// may have planted a link: never follow one, and keep the descriptor out of
// child processes.
FILE* open_dump_file(const char* name) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "w");
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace

void debug_dump_to_file_tone_mapping_curve(const TMParams_perCase* params,
                                           const HDR10PlusCurveParams* curve, float input_scale,
                                           const DynamicGrid* grid) {
  std::vector<float> samples(kPoints);
  std::vector<float> inputs(kPoints);
  std::vector<float> outputs(kPoints, 0.0f);
  for (unsigned i = 0; i < kPoints; ++i) {
    samples[i] = static_cast<float>(velmora::pq_eotf_table[4 * i]);
    inputs[i] = samples[i] * input_scale;
  }
  nth_order_tone_mapping_curve(params, kPoints, curve, inputs.data(), outputs.data());

  char name[256];
  std::snprintf(name, sizeof name, "tmp_tonemap_dump_%04d.txt", 0);
  FILE* file = open_dump_file(name);
  if (file == nullptr) {
    VLOG_INFO(kFunction, "cannot open file %s\n", name);
    return;
  }
  VLOG_INFO(kFunction, "Writing file:  %s\n", name);

  std::fprintf(file, "%.9f %.9f\n", static_cast<double>(params->min_luminance),
               static_cast<double>(params->max_luminance));
  // A grid holds 17 entries; a larger grid_size is cut to them.
  const unsigned entries = params->grid_size < kGridEntries ? params->grid_size : kGridEntries;
  if (grid->enable != 0 && entries != 0) {
    for (unsigned c = 0; c < 3; ++c) {
      for (unsigned j = 0; j < entries; ++j)
        std::fprintf(file, "%-4d%c", static_cast<int>(grid->points[j][c]),
                     j == entries - 1 ? '\n' : ' ');
    }
  }
  for (unsigned i = 0; i < kPoints; ++i)
    std::fprintf(file, "%.9f %.9f\n", static_cast<double>(samples[i]),
                 static_cast<double>(outputs[i]));
  std::fclose(file);
}
