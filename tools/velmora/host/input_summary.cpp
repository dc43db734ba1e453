/*
 * Gathers an input's metadata figures while its frames stream past, then gives them as text rows
 * or as JSON. frame() updates the counts, ranges and lists; rows() and json() only read them and
 * add the totals of the StreamedInput, which must come from the same read and so are asked for
 * after it ends.
 */
#include "host/input_summary.h"

#include <algorithm>
#include <cstdio>

#include "support/number_text.h"

namespace velmora_cli {

namespace {

// 0.1 cd/m2 per code step.
std::string cd_m2(uint32_t code) {
  // The largest 32-bit code gives "429496729.5 cd/m2", which fits the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%.1f cd/m2", code / 10.0);
  return text;
}

// The greatest of the three channels in the first window, still in code steps; a record without
// windows counts as 0.
uint32_t frame_peak(const HDR10PlusParsedMetaData& m) {
  return m.num_windows == 0 ? 0 : std::max({m.maxscl[0][0], m.maxscl[0][1], m.maxscl[0][2]});
}

std::string set_text(const std::vector<unsigned>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
  return s.empty() ? std::string("-") : s;
}

}  // namespace

void InputSummary::frame(const velmora_media::StreamFrame& f) {
  // Runs before the return below, because frames without metadata form scenes of their own and
  // separate the runs around them.
  scenes_.scene_of(f);
  if (!f.payload) {
    ++without_;
    return;
  }
  carried_ += f.carried;
  const DecodedPayload& p = decoder_(*f.payload);
  // The flag sits on the payload object that frames share, so failed_ counts payloads: a bad one
  // kept for 24 frames adds 1, not 24.
  if (!f.payload->handled) {
    f.payload->handled = true;
    failed_ += p.status != 0;
  }
  // An undecodable payload has already counted as carried or failed, but its record must not touch
  // the curves, ranges or lists.
  if (p.status != 0) return;
  const HDR10PlusParsedMetaData& m = p.record;
  if (m.num_windows > 0 && m.tone_mapping_flag[0]) ++curves_;
  const uint32_t target = m.targeted_system_display_maximum_luminance;
  // On the first decoded frame value_or() supplies the frame's own target, so both ends start
  // there.
  target_min_ = std::min(target_min_.value_or(target), target);
  target_max_ = std::max(target_max_.value_or(target), target);
  const uint32_t peak = frame_peak(m);
  // The strict comparison keeps the earliest frame: peaks 1000, 400, 400 in frames 0 to 2 give a
  // minimum of 400 at frame 1. The comma puts both assignments under the one condition.
  if (!peak_min_ || peak < *peak_min_) peak_min_ = peak, peak_min_frame_ = f.number;
  if (!peak_max_ || peak > *peak_max_) peak_max_ = peak, peak_max_frame_ = f.number;
  // Kept in order of first appearance, not sorted.
  if (std::find(versions_.begin(), versions_.end(), m.application_version) == versions_.end())
    versions_.push_back(m.application_version);
  if (std::find(windows_.begin(), windows_.end(), m.num_windows) == windows_.end()) windows_.push_back(m.num_windows);
}

std::vector<std::pair<std::string, std::string>> InputSummary::rows(const StreamedInput& in) const {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("frames", std::to_string(in.frames) + " (presentation order)");
  std::string payloads = std::to_string(in.payloads) + " HDR10+";
  if (carried_) payloads += ", " + counted(carried_, "frame keeps", "frames keep") + " an earlier one";
  if (without_) payloads += ", " + std::to_string(without_) + " frames without metadata";
  if (failed_) payloads += ", " + std::to_string(failed_) + " do not decode";
  if (in.ignored_payloads) payloads += ", " + std::to_string(in.ignored_payloads) + " extra in a frame ignored";
  out.emplace_back("payloads", payloads);
  out.emplace_back("scenes", std::to_string(scenes_.count()));
  // Frames that have a payload, their own or an earlier one, including those whose payload did not
  // decode.
  const size_t decoded = in.frames - without_;
  // A single frame with a curve makes the whole input B: 3 such frames among 100 read "B (Bezier
  // curve in 3 of 100 frames)".
  std::string profile = curves_ ? "B (Bezier curve in " + std::to_string(curves_) + " of " + std::to_string(decoded) +
                                      " frames)"
                                : "A (no Bezier curve)";
  if (in.info.from_json && !in.info.json_profile.empty()) profile += ", file says " + in.info.json_profile;
  // Also covers an input with no frames, where both counts are 0.
  out.emplace_back("profile", in.frames == without_ ? "-" : profile);
  out.emplace_back("app. version", set_text(versions_));
  out.emplace_back("windows", set_text(windows_));
  // Both ends are set together in frame(), so testing one is enough.
  if (target_min_)
    out.emplace_back("target display", *target_min_ == *target_max_
                                           ? std::to_string(*target_min_) + " cd/m2"
                                           : std::to_string(*target_min_) + " to " + std::to_string(*target_max_) +
                                                 " cd/m2");
  if (peak_min_ && *peak_min_ == *peak_max_)
    out.emplace_back("peak (maxscl)", cd_m2(*peak_min_));
  else if (peak_min_)
    out.emplace_back("peak (maxscl)", cd_m2(*peak_min_) + " (" + frame_label(peak_min_frame_) + ") to " +
                                          cd_m2(*peak_max_) + " (" + frame_label(peak_max_frame_) + ")");
  return out;
}

nlohmann::ordered_json InputSummary::json(const StreamedInput& in) const {
  using nlohmann::ordered_json;
  // A default-constructed ordered_json is null.
  auto or_null = [](const std::optional<uint32_t>& v) { return v ? ordered_json(*v) : ordered_json(); };
  // maxSCL in the payload's 0.1 cd/m2 steps.
  auto cd_m2_or_null = [](const std::optional<uint32_t>& v) { return v ? ordered_json(*v / 10.0) : ordered_json(); };
  ordered_json j;
  j["input"] = in.info.name;
  j["kind"] = in.info.description;
  j["frames"] = in.frames;
  j["payloads"] = in.payloads;
  j["frames_keeping_an_earlier_payload"] = carried_;
  j["frames_without_metadata"] = without_;
  j["payloads_not_decoding"] = failed_;
  j["extra_payloads_ignored"] = in.ignored_payloads;
  j["scenes"] = scenes_.count();
  j["profile"] = in.frames == without_ ? ordered_json() : ordered_json(curves_ ? "B" : "A");
  j["frames_with_a_curve"] = curves_;
  j["frames_with_metadata"] = in.frames - without_;
  j["file_profile"] =
      in.info.from_json && !in.info.json_profile.empty() ? ordered_json(in.info.json_profile) : ordered_json();
  j["application_versions"] = versions_;
  j["windows"] = windows_;
  j["target_display_min_cd_m2"] = or_null(target_min_);
  j["target_display_max_cd_m2"] = or_null(target_max_);
  j["peak_maxscl_min_cd_m2"] = cd_m2_or_null(peak_min_);
  // Frame 0 is a real answer, so the peak decides whether there is a frame to give, not the frame
  // number.
  j["peak_maxscl_min_frame"] = peak_min_ ? ordered_json(peak_min_frame_) : ordered_json();
  j["peak_maxscl_max_cd_m2"] = cd_m2_or_null(peak_max_);
  j["peak_maxscl_max_frame"] = peak_max_ ? ordered_json(peak_max_frame_) : ordered_json();
  return j;
}

}  // namespace velmora_cli
