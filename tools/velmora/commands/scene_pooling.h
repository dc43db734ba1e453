// A scene's frames pooled into one record, and the records written as
// generate writes them: the one run and the merge of a film's chunks share
// both, so that they write the same bytes.
#ifndef VELMORA_TOOLS_COMMANDS_SCENE_POOLING_H
#define VELMORA_TOOLS_COMMANDS_SCENE_POOLING_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "media/hdr10plus_json.h"
#include "render/light_statistics.h"
#include "velmora/parsed_metadata.h"

namespace velmora_cli {

// The distribution entries generate writes: nine, as real metadata holds
// them (render/measured_record.cpp says what each holds).
constexpr size_t kDistributionEntries = 9;

// The frames of a scene (or of a run of its frames) pooled.
struct SceneInProgress {
  LightStatistics pooled;
  PixelWindow window;          // the union of the frames' windows
  uint64_t measured_area = 0;  // the frames' windows' areas, summed
  uint64_t picture_area = 0;   // the largest picture's
  size_t first_frame = 0;
  size_t frame_count = 0;
  // With keep_frame_sums, each frame's sum of maxRGB, so that another
  // scene can take these frames up as one run adds them (floating-point
  // sums depend on their order).
  bool keep_frame_sums = false;
  std::vector<double> frame_sums;

  size_t frames() const { return frame_count; }
  // Frame `frame`, measured over `window` of a `width` x `height` picture.
  void add_frame(size_t frame, const LightStatistics& light, const PixelWindow& frame_window, int width, int height);
  // The frames of `run`, which follow these and kept their sums, as if
  // added one by one.
  void add_run(const SceneInProgress& run);
};

// A scene's record (statistics, no curve) and where it lies.
struct FinishedScene {
  size_t first_frame = 0;
  size_t frames = 0;
  PixelWindow window;
  HDR10PlusParsedMetaData record{};
};

// The record of window 0's statistics: maxSCL, the average maxRGB and the
// nine distribution values, all in the payload's 0.1 cd/m2 steps.
HDR10PlusParsedMetaData statistics_record(const std::array<uint32_t, 3>& maxscl, uint32_t average,
                                          const std::array<uint32_t, kDistributionEntries>& values);
std::array<uint32_t, kDistributionEntries> distribution_values(const HDR10PlusParsedMetaData& record);

// The scene's record: frames measured over a smaller window than the
// scene's had only black beside it.
FinishedScene finish_scene(SceneInProgress scene);

// Writes finished scenes in order as JSON frames, with their crop and
// curve lines on `report` and warnings on `err`.
class SceneWriter {
 public:
  // `crop_auto`: print each scene's crop window; `target`: cd/m2 of the
  // target display, 0 for no curve.
  SceneWriter(velmora_media::Hdr10PlusJsonWriter& writer, std::ostream& report, std::ostream& err, bool crop_auto,
              uint32_t target);
  void write(const FinishedScene& scene);
  size_t frames() const { return written_; }
  size_t scenes() const { return scene_id_; }
  // Each scene's first frame, numbered as written (for --scenes-out).
  const std::vector<size_t>& scene_starts() const { return starts_; }
  // "velmora: measured N frames in M scenes...", at the end.
  void summary(std::ostream& err) const;

 private:
  velmora_media::Hdr10PlusJsonWriter& writer_;
  std::ostream& report_;
  std::ostream& err_;
  bool crop_auto_;
  uint32_t target_;
  size_t scene_id_ = 0, written_ = 0;
  std::vector<size_t> starts_;
  double worst_fit_ = 0;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_SCENE_POOLING_H
