// `velmora inspect`: a one-screen summary of the input's metadata, or every
// frame's decoded record (a table or JSON), or one frame's.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/input_options.h"
#include "host/payload_header_check.h"
#include "media/record_output.h"
#include "media/indented_text.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

using velmora_media::kNoPayload;

struct InspectOptions {
  InputOptions input;
  std::string format;
  std::optional<size_t> frame;
  bool force = false;
  bool summary = false;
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

using velmora_media::indented;

// Where a frame's metadata comes from, for tables. A carried payload's own
// frame is named even when it comes later in presentation order (a B-frame
// shown before the picture it follows in decoding order); the text says
// when that frame is past the window's reach or not shown at all.
std::string source_text(const velmora_media::StreamFrame& frame) {
  if (!frame.payload) return "none (no payload yet in decoding order)";
  std::string text = "payload " + std::to_string(frame.payload->index);
  if (frame.carried) {
    const size_t own = frame.payload->own_frame;
    text += own != velmora_media::kNotShown ? ", carried from " + frame_label(own)
            : frame.payload->own_frame_pending ? ", carried from a later frame"
                                               : ", carried from a picture that is not shown";
  }
  return text;
}

// The summary's figures, gathered frame by frame.
class SummarySink : public velmora_media::FrameSink {
 public:
  void frame(const velmora_media::StreamFrame& f) override {
    scenes_.scene_of(f);
    if (!f.payload) {
      ++without_;
      return;
    }
    carried_ += f.carried;
    const DecodedPayload& p = decoder_(*f.payload);
    if (!f.payload->handled) {
      f.payload->handled = true;
      failed_ += p.status != 0;
    }
    if (p.status != 0) return;
    const HDR10PlusParsedMetaData& m = p.record;
    if (m.num_windows > 0 && m.tone_mapping_flag[0]) ++curves_;
    const uint32_t target = m.targeted_system_display_maximum_luminance;
    target_min_ = std::min(target_min_.value_or(target), target);
    target_max_ = std::max(target_max_.value_or(target), target);
    const uint32_t peak = frame_peak(m);
    if (!peak_min_ || peak < *peak_min_) peak_min_ = peak, peak_min_frame_ = f.number;
    if (!peak_max_ || peak > *peak_max_) peak_max_ = peak, peak_max_frame_ = f.number;
    if (std::find(versions_.begin(), versions_.end(), m.application_version) == versions_.end())
      versions_.push_back(m.application_version);
    if (std::find(windows_.begin(), windows_.end(), m.num_windows) == windows_.end())
      windows_.push_back(m.num_windows);
  }
  void unshown_payload(const velmora_media::StreamPayload& p) override { failed_ += decoder_(p).status != 0; }

  void write(std::ostream& out, const StreamedInput& in) const {
    auto row = [&out](const char* name, const std::string& value) {
      out << "  " << name << std::string(16 - std::min<size_t>(15, std::char_traits<char>::length(name)), ' ')
          << value << "\n";
    };
    auto set_text = [](const std::vector<unsigned>& v) {
      std::string s;
      for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + std::to_string(v[i]);
      return s.empty() ? std::string("-") : s;
    };
    out << in.info.name << ": " << in.info.description << "\n";
    row("frames", std::to_string(in.frames) + " (presentation order)");
    std::string payloads = std::to_string(in.payloads) + " HDR10+";
    if (carried_) payloads += ", " + counted(carried_, "frame keeps", "frames keep") + " an earlier one";
    if (without_) payloads += ", " + std::to_string(without_) + " frames without metadata";
    if (failed_) payloads += ", " + std::to_string(failed_) + " do not decode";
    if (in.ignored_payloads) payloads += ", " + std::to_string(in.ignored_payloads) + " extra in a frame ignored";
    row("payloads", payloads);
    row("scenes", std::to_string(scenes_.count()));
    const size_t decoded = in.frames - without_;
    std::string profile = curves_ ? "B (Bezier curve in " + std::to_string(curves_) + " of " + std::to_string(decoded) +
                                        " frames)"
                                  : "A (no Bezier curve)";
    if (in.info.from_json && !in.info.json_profile.empty()) profile += ", file says " + in.info.json_profile;
    row("profile", in.frames == without_ ? "-" : profile);
    row("app. version", set_text(versions_));
    row("windows", set_text(windows_));
    if (target_min_)
      row("target display", *target_min_ == *target_max_ ? std::to_string(*target_min_) + " cd/m2"
                                                         : std::to_string(*target_min_) + " to " +
                                                               std::to_string(*target_max_) + " cd/m2");
    if (peak_min_ && *peak_min_ == *peak_max_)
      row("peak (maxscl)", cd_m2(*peak_min_));
    else if (peak_min_)
      row("peak (maxscl)", cd_m2(*peak_min_) + " (" + frame_label(peak_min_frame_) + ") to " + cd_m2(*peak_max_) +
                               " (" + frame_label(peak_max_frame_) + ")");
  }

  // The same figures by name, luminances in cd/m2; null where the text
  // shows "-" or leaves the row out.
  void write_json(std::ostream& out, const StreamedInput& in) const {
    using nlohmann::ordered_json;
    auto or_null = [](const std::optional<uint32_t>& v) { return v ? ordered_json(*v) : ordered_json(); };
    // maxSCL in the payload's 0.1 cd/m2 steps.
    auto cd_m2_or_null = [](const std::optional<uint32_t>& v) { return v ? ordered_json(*v / 10.0) : ordered_json(); };
    const size_t decoded = in.frames - without_;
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
    j["frames_with_metadata"] = decoded;
    j["file_profile"] = in.info.from_json && !in.info.json_profile.empty() ? ordered_json(in.info.json_profile)
                                                                           : ordered_json();
    j["application_versions"] = versions_;
    j["windows"] = windows_;
    j["target_display_min_cd_m2"] = or_null(target_min_);
    j["target_display_max_cd_m2"] = or_null(target_max_);
    j["peak_maxscl_min_cd_m2"] = cd_m2_or_null(peak_min_);
    j["peak_maxscl_min_frame"] = peak_min_ ? ordered_json(peak_min_frame_) : ordered_json();
    j["peak_maxscl_max_cd_m2"] = cd_m2_or_null(peak_max_);
    j["peak_maxscl_max_frame"] = peak_max_ ? ordered_json(peak_max_frame_) : ordered_json();
    out << j.dump(2) << "\n";
  }

 private:
  PayloadDecoder decoder_;
  SceneCounter scenes_;
  size_t carried_ = 0, without_ = 0, curves_ = 0, failed_ = 0;
  std::optional<uint32_t> target_min_, target_max_, peak_min_, peak_max_;
  size_t peak_min_frame_ = 0, peak_max_frame_ = 0;
  std::vector<unsigned> versions_, windows_;
};

// Each frame's record as a table or JSON, written as it comes; with a
// frame number, only that frame's, and reading stops there.
class FrameViewSink : public velmora_media::FrameSink {
 public:
  FrameViewSink(std::ostream& out, bool json, std::optional<size_t> only) : out_(out), json_(json), only_(only) {}

  void frame(const velmora_media::StreamFrame& f) override {
    const uint32_t scene = scenes_.scene_of(f);
    if (only_ && f.number != *only_) return;
    if (json_) {
      // Frame by frame, as the array's dump would print it (indented two
      // more inside it).
      if (!only_) out_ << (f.number == 0 ? "[\n  " : ",\n  ");
      write_frame_json(f, scene, only_ ? 0 : 2);
      if (only_) out_ << "\n";
    } else {
      out_ << frame_label(f.number) << " (scene " << scene << ", " << source_text(f) << ")\n";
      if (f.payload) {
        const DecodedPayload& p = decoder_(*f.payload);
        if (p.status != 0) out_ << "  decoder status " << p.status << ": the payload ends early; fields up to there\n";
        write_record_table(out_, p.record);
      }
    }
    shown_ = true;
    if (only_) throw velmora_media::StopReading{};
  }

  // Closes the JSON array.
  void finish(size_t frames) {
    if (json_ && !only_) out_ << (frames == 0 ? "[]\n" : "\n]\n");
  }
  bool shown() const { return shown_; }

 private:
  // The frame's JSON object as dump(2) writes it, each line after the
  // first indented by `indent` more. The record's part, most of it, is
  // made once for a run of frames with equal payloads.
  void write_frame_json(const velmora_media::StreamFrame& f, uint32_t scene, size_t indent) {
    const std::string pad(indent, ' ');
    out_ << "{\n" << pad << "  \"frame\": " << f.number << ",\n" << pad << "  \"scene\": " << scene << ",\n" << pad
         << "  \"payload\": ";
    if (!f.payload) {
      out_ << "null\n" << pad << "}";
      return;
    }
    const DecodedPayload& p = decoder_(*f.payload);
    if (metadata_bytes_ != f.payload->bytes || metadata_indent_ != indent || metadata_text_.empty()) {
      metadata_text_ = indented(record_to_json(p.record).dump(2), indent + 2);
      metadata_bytes_ = f.payload->bytes;
      metadata_indent_ = indent;
    }
    out_ << f.payload->index << ",\n" << pad << "  \"carried\": " << (f.carried ? "true" : "false") << ",\n" << pad
         << "  \"decode_status\": " << p.status << ",\n" << pad << "  \"metadata\": " << metadata_text_ << "\n"
         << pad << "}";
  }

  std::ostream& out_;
  bool json_;
  std::optional<size_t> only_;
  PayloadDecoder decoder_;
  SceneCounter scenes_;
  bool shown_ = false;
  std::vector<uint8_t> metadata_bytes_;
  size_t metadata_indent_ = 0;
  std::string metadata_text_;
};

int run_inspect(const InspectOptions& o, Io& io) {
  const std::string format = !o.format.empty() ? o.format : o.frame ? "table" : "summary";
  if ((format == "summary" || o.summary) && o.frame)
    throw UsageError("--frame shows a frame's record: use --format table or json");
  if (o.summary && format == "table") throw UsageError("--summary is text or JSON: leave out --format table");
  PayloadHeaderCheck headers(input_name(o.input), o.force);
  if (format == "summary" || o.summary) {
    SummarySink summary;
    HeaderCheckSink checked(summary, headers);
    const StreamedInput in = stream_input(o.input, checked);
    headers.finish(io.err);
    if (format == "json")
      summary.write_json(io.out, in);
    else
      summary.write(io.out, in);
    return 0;
  }
  FrameViewSink view(io.out, format == "json", o.frame);
  HeaderCheckSink checked(view, headers);
  const StreamedInput in = stream_input(o.input, checked);
  if (o.frame && !view.shown())
    throw CommandError(in.info.name + ": no " + frame_label(*o.frame) + " (" + std::to_string(in.frames) + " frames)");
  view.finish(in.frames);
  headers.finish(io.err);
  return 0;
}

}  // namespace

void add_inspect_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<InspectOptions>();
  CLI::App* sub = app.add_subcommand("inspect", "Show the metadata of every frame, or a summary");
  add_input_options(*sub, o->input);
  add_decode_order_flag(*sub, o->input);
  sub->add_option("--format", o->format,
                  "summary (the default), table or json: each frame's decoded record by field name")
      ->check(CLI::IsMember({"summary", "table", "json"}));
  sub->add_option("--frame", o->frame, "Only this frame (presentation order, from 0); shown as a table by default")
      ->check(frame_number());
  sub->add_flag("--force", o->force, "Show payloads whose header is not HDR10+ too (with a warning)");
  sub->add_flag("--summary", o->summary, "The summary, also with --format json (as one JSON object)");
  sub->callback([o, &io, &result] { result.status = run_inspect(*o, io); });
}

}  // namespace velmora_cli
