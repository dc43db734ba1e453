// `velmora inspect`: a one-screen summary of the input's metadata, or every
// frame's decoded record (a table or JSON), or one frame's.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "commands/command.h"
#include "commands/decoded_frames.h"
#include "commands/input_options.h"
#include "commands/payload_header_check.h"
#include "commands/record_output.h"
#include "media/indented_text.h"

namespace velmora_cli {

namespace {

using velmora_media::kNoPayload;

struct InspectOptions {
  InputOptions input;
  std::string format;
  std::optional<size_t> frame;
  bool force = false;
};

// 0.1 cd/m2 per code step.
std::string cd_m2(uint32_t code) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f cd/m2", code / 10.0);
  return text;
}

uint32_t frame_peak(const HDR10PlusParsedMetaData& m) {
  return m.num_windows == 0 ? 0 : std::max({m.maxscl[0][0], m.maxscl[0][1], m.maxscl[0][2]});
}

// Where a frame's metadata comes from, for tables and JSON.
std::string source_text(const DecodedInput& d, size_t f) {
  const auto& frame = d.input.timeline.frames[f];
  if (frame.payload == kNoPayload) return "none (no payload yet in decoding order)";
  std::string text = "payload " + std::to_string(frame.payload);
  if (frame.carried) text += ", carried from " + frame_label(d.frame_of_payload[frame.payload]);
  return text;
}

void write_summary(std::ostream& out, const DecodedInput& d) {
  const auto& t = d.input.timeline;
  size_t carried = 0, without = 0, curves = 0, failed = 0;
  std::optional<uint32_t> target_min, target_max, peak_min, peak_max;
  size_t peak_min_frame = 0, peak_max_frame = 0;
  std::vector<unsigned> versions, windows;
  for (size_t f = 0; f < t.frames.size(); ++f) {
    const auto& frame = t.frames[f];
    if (frame.payload == kNoPayload) {
      ++without;
      continue;
    }
    carried += frame.carried;
    const DecodedPayload& p = d.payloads[frame.payload];
    if (p.status != 0) continue;
    const HDR10PlusParsedMetaData& m = p.record;
    if (m.num_windows > 0 && m.tone_mapping_flag[0]) ++curves;
    const uint32_t target = m.targeted_system_display_maximum_luminance;
    target_min = std::min(target_min.value_or(target), target);
    target_max = std::max(target_max.value_or(target), target);
    const uint32_t peak = frame_peak(m);
    if (!peak_min || peak < *peak_min) peak_min = peak, peak_min_frame = f;
    if (!peak_max || peak > *peak_max) peak_max = peak, peak_max_frame = f;
    if (std::find(versions.begin(), versions.end(), m.application_version) == versions.end())
      versions.push_back(m.application_version);
    if (std::find(windows.begin(), windows.end(), m.num_windows) == windows.end())
      windows.push_back(m.num_windows);
  }
  for (size_t i = 0; i < d.payloads.size(); ++i) failed += d.payloads[i].status != 0;

  auto row = [&out](const char* name, const std::string& value) {
    out << "  " << name << std::string(16 - std::min<size_t>(15, std::char_traits<char>::length(name)), ' ')
        << value << "\n";
  };
  auto set_text = [](const std::vector<unsigned>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
    return s.empty() ? std::string("-") : s;
  };
  out << d.input.name << ": " << d.input.description << "\n";
  row("frames", std::to_string(t.frames.size()) + " (presentation order)");
  std::string payloads = std::to_string(t.payloads.size()) + " HDR10+";
  if (carried) payloads += ", " + std::to_string(carried) + " frames keep an earlier one";
  if (without) payloads += ", " + std::to_string(without) + " frames without metadata";
  if (failed) payloads += ", " + std::to_string(failed) + " do not decode";
  if (t.ignored_payloads) payloads += ", " + std::to_string(t.ignored_payloads) + " extra in a frame ignored";
  row("payloads", payloads);
  row("scenes", std::to_string(d.scene_count));
  const size_t decoded = t.frames.size() - without;
  std::string profile = curves ? "B (Bezier curve in " + std::to_string(curves) + " of " + std::to_string(decoded) + " frames)"
                               : "A (no Bezier curve)";
  if (d.input.from_json && !d.input.json_profile.empty()) profile += ", file says " + d.input.json_profile;
  row("profile", t.frames.size() == without ? "-" : profile);
  row("app. version", set_text(versions));
  row("windows", set_text(windows));
  if (target_min)
    row("target display", *target_min == *target_max ? std::to_string(*target_min) + " cd/m2"
                                                     : std::to_string(*target_min) + " to " +
                                                           std::to_string(*target_max) + " cd/m2");
  if (peak_min && *peak_min == *peak_max) row("peak (maxscl)", cd_m2(*peak_min));
  else if (peak_min)
    row("peak (maxscl)", cd_m2(*peak_min) + " (" + frame_label(peak_min_frame) + ") to " + cd_m2(*peak_max) +
                             " (" + frame_label(peak_max_frame) + ")");
}

nlohmann::ordered_json frame_json(const DecodedInput& d, size_t f) {
  const auto& frame = d.input.timeline.frames[f];
  nlohmann::ordered_json j;
  j["frame"] = f;
  j["scene"] = d.scene_of_frame[f];
  if (frame.payload == kNoPayload) {
    j["payload"] = nullptr;
    return j;
  }
  const DecodedPayload& p = d.payloads[frame.payload];
  j["payload"] = static_cast<size_t>(frame.payload);
  j["carried"] = static_cast<bool>(frame.carried);
  j["decode_status"] = p.status;
  j["metadata"] = record_to_json(p.record);
  return j;
}

using velmora_media::indented;

void write_frame_table(std::ostream& out, const DecodedInput& d, size_t f) {
  const auto& frame = d.input.timeline.frames[f];
  out << frame_label(f) << " (scene " << d.scene_of_frame[f] << ", " << source_text(d, f) << ")\n";
  if (frame.payload == kNoPayload) return;
  const DecodedPayload& p = d.payloads[frame.payload];
  if (p.status != 0) out << "  decoder status " << p.status << ": the payload ends early; fields up to there\n";
  write_record_table(out, p.record);
}

int run_inspect(const InspectOptions& o, Io& io) {
  const DecodedInput d = decode_input(load_input(o.input));
  check_payload_headers(d, o.force, io.err);
  const size_t frames = d.input.timeline.frames.size();
  if (o.frame && *o.frame >= frames)
    throw CommandError(d.input.name + ": no " + frame_label(*o.frame) + " (" + std::to_string(frames) +
                       " frames)");
  const std::string format = !o.format.empty() ? o.format : o.frame ? "table" : "summary";
  if (format == "summary") {
    if (o.frame) throw CommandError("--frame shows a frame's record: use --format table or json");
    write_summary(io.out, d);
  } else if (format == "json") {
    if (o.frame) {
      io.out << frame_json(d, *o.frame).dump(2) << "\n";
    } else {
      // Frame by frame, as the array's dump would print it: memory does not
      // grow with the number of frames.
      if (frames == 0) io.out << "[]\n";
      for (size_t f = 0; f < frames; ++f)
        io.out << (f == 0 ? "[\n  " : ",\n  ") << indented(frame_json(d, f).dump(2), 2) << (f + 1 == frames ? "\n]\n" : "");
    }
  } else {
    for (size_t f = o.frame.value_or(0); f < (o.frame ? *o.frame + 1 : frames); ++f) write_frame_table(io.out, d, f);
  }
  return 0;
}

}  // namespace

void add_inspect_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<InspectOptions>();
  CLI::App* sub = app.add_subcommand("inspect", "Show the metadata of every frame, or a summary");
  add_input_options(*sub, o->input);
  sub->add_option("--format", o->format,
                  "summary (the default), table or json: each frame's decoded record by field name")
      ->check(CLI::IsMember({"summary", "table", "json"}));
  sub->add_option("--frame", o->frame, "Only this frame (presentation order, from 0); shown as a table by default");
  sub->add_flag("--force", o->force, "Show payloads whose header is not HDR10+ too (with a warning)");
  sub->callback([o, &io, &result] { result.status = run_inspect(*o, io); });
}

}  // namespace velmora_cli
