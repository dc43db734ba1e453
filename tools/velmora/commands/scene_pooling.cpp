/*
 * Pools measured frames into scenes, closes each scene into a record and writes that record once
 * for every frame of the scene. Frames enter a SceneInProgress singly or as whole runs;
 * finish_scene then evens out their differing windows, and SceneWriter adds the curve and numbers
 * the output. Runs have to be added in film order, because the first one sets the scene's first
 * frame and the floating-point sum depends on the order.
 */
#include "commands/scene_pooling.h"

#include <algorithm>
#include <cmath>

#include "host/target_display_curve.h"
#include "media/hdr10plus_checks.h"
#include "render/measured_record.h"
#include "support/number_text.h"

namespace velmora_cli {

void SceneInProgress::add_frame(size_t frame, const LightStatistics& light, const PixelWindow& frame_window, int width,
                                int height) {
  if (frame_count == 0) first_frame = frame;
  picture_area = std::max(picture_area, static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
  pooled.add(light);
  if (keep_frame_sums) frame_sums.push_back(light.sum_maxrgb);
  window = joined(window, frame_window);
  // Kept apart from the joined window, so that finish_scene can tell how much of that window was
  // left unmeasured in some frames.
  measured_area += static_cast<uint64_t>(frame_window.width) * static_cast<uint64_t>(frame_window.height);
  ++frame_count;
}

// Counts are merged in one step, but the sums of maxRGB are replayed frame by frame, since
// rounding depends on grouping: in doubles (1e16 + 1) + 1 stays 1e16, while 1e16 + (1 + 1) does
// not. A run without kept sums may therefore only come first; later on, its sum would not be
// added.
void SceneInProgress::add_run(const SceneInProgress& run) {
  // A run that kept no sums starts a scene: its sum is one run's already.
  if (frame_count == 0) {
    first_frame = run.first_frame;
    if (run.frame_sums.empty()) pooled.sum_maxrgb = run.pooled.sum_maxrgb;
  }
  pooled.add_counts(run.pooled);
  for (double s : run.frame_sums) {
    pooled.sum_maxrgb += s;
    if (keep_frame_sums) frame_sums.push_back(s);
  }
  picture_area = std::max(picture_area, run.picture_area);
  window = joined(window, run.window);
  measured_area += run.measured_area;
  frame_count += run.frame_count;
}

HDR10PlusParsedMetaData statistics_record(const std::array<uint32_t, 3>& maxscl, uint32_t average,
                                          const std::array<uint32_t, kDistributionEntries>& values) {
  // The layout (window, percentages) of the measured record, these values.
  HDR10PlusParsedMetaData m = record_of(LightStatistics{}, 0);
  for (int c = 0; c < 3; ++c) m.maxscl[0][c] = maxscl[static_cast<size_t>(c)];
  m.average_maxrgb[0] = average;
  for (size_t i = 0; i < values.size(); ++i) m.distribution_maxrgb_percentiles[0][i] = values[i];
  return m;
}

std::array<uint32_t, kDistributionEntries> distribution_values(const HDR10PlusParsedMetaData& record) {
  std::array<uint32_t, kDistributionEntries> values{};
  for (size_t i = 0; i < values.size(); ++i) values[i] = record.distribution_maxrgb_percentiles[0][i];
  return values;
}

FinishedScene finish_scene(SceneInProgress scene) {
  const uint64_t area = static_cast<uint64_t>(scene.window.width) * static_cast<uint64_t>(scene.window.height);
  // The joined window is at least as large as each frame's, so the difference cannot fall below
  // zero. Two frames of 1920x1080 and 1920x800 give 2 * 2073600 - 3609600 = 537600 black pixels,
  // the 280 rows the second frame did not measure.
  scene.pooled.add_black(area * scene.frames() - scene.measured_area);
  // `share`: the share of the picture measured, 0 to 100.
  const uint32_t share = scene.picture_area == 0 ? 0
                         : static_cast<uint32_t>(std::lround(100.0 * static_cast<double>(area) / static_cast<double>(scene.picture_area)));
  FinishedScene f;
  f.first_frame = scene.first_frame;
  f.frames = scene.frames();
  f.window = scene.window;
  f.record = record_of(scene.pooled, share);
  return f;
}

SceneWriter::SceneWriter(velmora_media::Hdr10PlusJsonWriter& writer, std::ostream& report, std::ostream& err,
                         bool crop_auto, uint32_t target)
    : writer_(writer), report_(report), err_(err), crop_auto_(crop_auto), target_(target) {}

void SceneWriter::write(const FinishedScene& scene) {
  // An empty scene leaves without using up a scene number.
  if (scene.frames == 0) return;
  const std::string frames_text = "scene " + std::to_string(scene_id_) + " (frames " + std::to_string(scene.first_frame) +
                                  " to " + std::to_string(scene.first_frame + scene.frames - 1) + ")";
  if (crop_auto_)
    report_ << frames_text << ": crop " << scene.window.x << "," << scene.window.y << "," << scene.window.width << ","
            << scene.window.height << "\n";
  // The curve goes into a copy, so the caller's finished scene keeps its statistics alone.
  HDR10PlusParsedMetaData m = scene.record;
  if (target_ > 0) {
    const TargetCurveFit fit = write_target_curve(&m, target_);
    worst_fit_ = std::max(worst_fit_, fit.largest_difference_codes);
    if (fit.identity)
      report_ << frames_text << ": the scene peak " << fixed_text(fit.scene_peak_cd_m2, 1) << " cd/m2 fits " << target_
              << " cd/m2: a straight curve for a display of " << m.targeted_system_display_maximum_luminance
              << " cd/m2 (profile B), which shows it as it is\n";
    else
      report_ << frames_text << ": curve for " << target_ << " cd/m2 within " << fixed_text(fit.largest_difference_codes, 2)
              << " ten-bit PQ codes of the statistics curve up to the scene peak " << fixed_text(fit.scene_peak_cd_m2, 1)
              << " cd/m2"
              << (m.targeted_system_display_maximum_luminance != target_
                      ? " (written as the curve for " + std::to_string(m.targeted_system_display_maximum_luminance) +
                            " cd/m2, which the library adapts to " + std::to_string(target_) + ")"
                      : std::string())
              << "\n";
    if (fit.largest_difference_codes > kLargestFitCodes)
      err_ << "velmora: warning: " << frames_text << ": the curve departs by more than " << number_text(kLargestFitCodes)
           << " codes: the payload's knee steps and " << velmora_media::kHdr10PlusLargestAnchors
           << " anchors do not follow the statistics curve closer\n";
  }
  // Starts count the frames written, not the source's: if a first scene begins at source frame
  // 100, its report line says 100 but its start is 0.
  starts_.push_back(written_);
  for (size_t i = 0; i < scene.frames; ++i)
    writer_.add({&m, static_cast<uint32_t>(scene_id_), static_cast<uint32_t>(i), written_++});
  ++scene_id_;
}

void SceneWriter::summary(std::ostream& err) const {
  err << "velmora: measured " << counted(written_, "frame", "frames") << " in " << counted(scene_id_, "scene", "scenes");
  if (target_ > 0) err << "; every curve within " << fixed_text(worst_fit_, 2) << " ten-bit PQ codes";
  err << "\n";
}

}  // namespace velmora_cli
