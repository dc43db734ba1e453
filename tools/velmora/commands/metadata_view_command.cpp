// `velmora inspect`: a one-screen summary of the input's metadata, or every
// frame's decoded record (a table or JSON), or one frame's.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/input_options.h"
#include "host/input_summary.h"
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

using velmora_media::indented;

// Where a frame's metadata comes from, for tables. A carried payload's own
// frame is named even when it comes later in presentation order (a B-frame
// shown before the picture it follows in decoding order); the text says
// when that frame is past the window's reach or not shown at all.
std::string source_text(const velmora_media::StreamFrame& frame) {
  if (!frame.payload) return "none (no payload yet in decoding order)";
  std::string text = "payload " + std::to_string(frame.payload->index);
  if (frame.carried) {
    // own_frame is kNotShown in two cases, and own_frame_pending separates them: the frame may
    // still come later, or the picture is not shown.
    const size_t own = frame.payload->own_frame;
    text += own != velmora_media::kNotShown ? ", carried from " + frame_label(own)
            : frame.payload->own_frame_pending ? ", carried from a later frame"
                                               : ", carried from a picture that is not shown";
  }
  return text;
}

// The summary's rows, names padded to one column.
void write_summary(std::ostream& out, const InputSummary& summary, const StreamedInput& in) {
  out << in.info.name << ": " << in.info.description << "\n";
  for (const auto& [name, value] : summary.rows(in))
    out << "  " << name << std::string(16 - std::min<size_t>(15, name.size()), ' ') << value << "\n";
}

// Each frame's record as a table or JSON, written as it comes; with a
// frame number, only that frame's, and reading stops there.
class FrameViewSink : public velmora_media::FrameSink {
 public:
  FrameViewSink(std::ostream& out, bool json, std::optional<size_t> only) : out_(out), json_(json), only_(only) {}

  void frame(const velmora_media::StreamFrame& f) override {
    // The counter has to see the skipped frames as well, or the scene number printed for a single
    // requested frame would be wrong.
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
    // Set before the throw below, since run_inspect reads it afterwards to tell a frame that was
    // shown from one the input does not have.
    shown_ = true;
    if (only_) throw velmora_media::StopReading{};
  }

  // Closes the JSON array.
  void finish(size_t frames) {
    // frame() writes the opening bracket with frame 0 and leaves the last object without a line
    // break. With no frames nothing has been written yet, so the whole empty array is written
    // here.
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
    // The text is reused while bytes and indent stay the same. The empty() test covers the first
    // call, when a payload of no bytes would compare equal to the still empty metadata_bytes_.
    if (metadata_bytes_ != f.payload->bytes || metadata_indent_ != indent || metadata_text_.empty()) {
      // The record sits one level inside the frame's object, hence two more: in the array, where
      // indent is 2, its later lines move by 4.
      metadata_text_ = indented(record_to_json(p.record).dump(2), indent + 2);
      metadata_bytes_ = f.payload->bytes;
      metadata_indent_ = indent;
    }
    // These values stay outside the cached text because frames with equal payload bytes can still
    // differ in index and in whether the payload is carried.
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
    InputSummary summary;
    HeaderCheckSink checked(summary, headers);
    const StreamedInput in = stream_input(o.input, checked);
    headers.finish(io.err);
    if (format == "json")
      io.out << summary.json(in).dump(2) << "\n";
    else
      write_summary(io.out, summary, in);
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
