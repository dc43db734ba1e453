/*
 * Streams HDR10+ JSON to an output and reports separately what that layout would drop from a
 * record. The constructor writes the profile and opens the SceneInfo array, each add() appends one
 * entry and updates the scene tallies, and finish() closes the array and writes the summary from
 * them. The calls must come in that order, with finish() made once, or the text is not a complete
 * document. Only the per-scene tallies grow with the stream; the frames are not kept.
 */
#include "media/hdr10plus_json.h"

#include <nlohmann/json.hpp>

#include "media/indented_text.h"

namespace velmora_media {

namespace {

using nlohmann::ordered_json;

// ordered_json keeps keys in the order they are inserted, so the sequence of assignments here is
// the order in the output.
ordered_json scene_json(const JsonFrameOut& frame) {
  const HDR10PlusParsedMetaData& m = *frame.record;
  ordered_json scene;
  if (uses_curve(m)) {
    ordered_json anchors = ordered_json::array();
    for (unsigned i = 0; i < m.num_bezier_curve_anchors[0] && i < 15; ++i) anchors.push_back(m.bezier_curve_anchors[0][i]);
    scene["BezierCurveData"] = {{"Anchors", anchors}, {"KneePointX", m.knee_point_x[0]}, {"KneePointY", m.knee_point_y[0]}};
  }
  // Created as arrays explicitly, since a default json value is null and a record without
  // percentiles must still give [].
  ordered_json index = ordered_json::array(), values = ordered_json::array();
  const unsigned count = m.num_windows > 0 ? m.num_distribution_maxrgb_percentiles[0] : 0;
  for (unsigned i = 0; i < count && i < 15; ++i) {
    index.push_back(m.distribution_maxrgb_percentages[0][i]);
    values.push_back(m.distribution_maxrgb_percentiles[0][i]);
  }
  // A record with no windows is written as one window of zeros with empty distributions, which
  // json_losses reports.
  const bool window0 = m.num_windows > 0;
  scene["LuminanceParameters"] = {
      {"AverageRGB", window0 ? m.average_maxrgb[0] : 0},
      {"LuminanceDistributions", {{"DistributionIndex", index}, {"DistributionValues", values}}},
      {"MaxScl", window0 ? ordered_json{m.maxscl[0][0], m.maxscl[0][1], m.maxscl[0][2]} : ordered_json{0, 0, 0}}};
  scene["NumberOfWindows"] = 1;
  scene["TargetedSystemDisplayMaximumLuminance"] = m.targeted_system_display_maximum_luminance;
  scene["SceneFrameIndex"] = frame.scene_frame_index;
  scene["SceneId"] = frame.scene_id;
  scene["SequenceFrameIndex"] = frame.sequence_frame_index;
  return scene;
}

}  // namespace

// The window count is tested first, so a flag left set in a record with no windows does not count
// as a curve.
bool uses_curve(const HDR10PlusParsedMetaData& m) { return m.num_windows > 0 && m.tone_mapping_flag[0]; }

// The profile is written at once and add() does not compare it with the frames, so the caller must
// know beforehand whether a curve occurs. The stream is held by reference and must outlive the
// writer.
Hdr10PlusJsonWriter::Hdr10PlusJsonWriter(std::ostream& out, bool curve, std::string tool, std::string tool_version)
    : out_(out), tool_(std::move(tool)), tool_version_(std::move(tool_version)) {
  const ordered_json info = {{"HDR10plusProfile", curve ? "B" : "A"}, {"Version", "1.0"}};
  out_ << "{\n  \"JSONInfo\": " << indented(info.dump(2), 2) << ",\n  \"SceneInfo\": [";
}

void Hdr10PlusJsonWriter::add(const JsonFrameOut& frame) {
  out_ << (frames_ == 0 ? "\n    " : ",\n    ") << indented(scene_json(frame).dump(2), 4);
  // A scene is a run of equal ids: ids 7, 7, 9 give first frames 0, 2 and counts 2, 1, and an id
  // that returns later starts a new scene. The test for the first frame is needed because
  // last_scene_ starts at 0, so a first id of 0 would otherwise open no scene and back() would run
  // on an empty vector.
  if (frames_ == 0 || frame.scene_id != last_scene_) {
    first_frames_.push_back(static_cast<uint32_t>(frames_));
    frame_counts_.push_back(0);
  }
  ++frame_counts_.back();
  last_scene_ = frame.scene_id;
  ++frames_;
}

namespace {

// One of the summary's arrays as ordered_json::dump(2) lays it out two
// levels deep, number by number: a film has some thousand scenes, a
// stream of many changes of metadata up to one a frame.
void write_summary_array(std::ostream& out, const char* key, const std::vector<uint32_t>& values) {
  out << "    \"" << key << "\": [";
  for (size_t i = 0; i < values.size(); ++i) out << (i == 0 ? "\n      " : ",\n      ") << values[i];
  out << (values.empty() ? "]" : "\n    ]");
}

}  // namespace

void Hdr10PlusJsonWriter::finish() {
  const ordered_json tool = {{"Tool", tool_}, {"Version", tool_version_}};
  // With no frames the bracket closes on the same line, giving an empty array.
  out_ << (frames_ == 0 ? "]" : "\n  ]") << ",\n  \"SceneInfoSummary\": {\n";
  write_summary_array(out_, "SceneFirstFrameIndex", first_frames_);
  out_ << ",\n";
  write_summary_array(out_, "SceneFrameNumbers", frame_counts_);
  out_ << "\n  },\n  \"ToolInfo\": " << indented(tool.dump(2), 2) << "\n}\n";
}

std::vector<std::string> json_losses(const HDR10PlusParsedMetaData& m) {
  std::vector<std::string> lost;
  auto note = [&](const std::string& what) { lost.push_back(what); };
  if (m.itu_t_t35_country_code != 0xB5 || m.itu_t_t35_terminal_provider_code != 0x003C ||
      m.itu_t_t35_terminal_provider_oriented_code != 0x0001 || m.application_identifier != 4)
    note("T.35 header codes are not HDR10+: written as HDR10+");
  if (m.application_version != 1)
    note("application_version " + std::to_string(m.application_version) + ": written as 1");
  if (m.num_windows != 1)
    note("num_windows " + std::to_string(m.num_windows) + ": written as one window" +
         (m.num_windows == 0 ? " of zeros" : ", window 0 only"));
  if (m.targeted_system_display_actual_peak_luminance_flag)
    note("targeted_system_display_actual_peak_luminance matrix: dropped");
  // Only a nonzero value counts as lost here, whereas the saturation weight below is reported
  // whenever its flag is set, even at 0.
  if (m.num_windows > 0 && m.fraction_bright_pixels[0] != 0)
    note("fraction_bright_pixels " + std::to_string(m.fraction_bright_pixels[0]) + ": dropped");
  if (m.mastering_display_actual_peak_luminance_flag)
    note("mastering_display_actual_peak_luminance matrix: dropped");
  if (m.num_windows > 0 && m.color_saturation_mapping_flag[0])
    note("color_saturation_weight " + std::to_string(m.color_saturation_weight[0]) + ": dropped");
  return lost;
}

}  // namespace velmora_media
