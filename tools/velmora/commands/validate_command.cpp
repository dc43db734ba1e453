// `velmora validate`: for each payload, the library's validity verdict and
// decode status, and the stricter checks of HDR10+ tools as warnings.
// Frame by frame: each payload is checked when the first frame to show it
// comes, what was skipped as damaged with its frame.
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/host_block.h"
#include "host/input_options.h"
#include "media/hdr10plus_checks.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

using velmora_media::StreamFrame;
using velmora_media::StreamPayload;

struct ValidateOptions {
  InputOptions input;
  bool strict = false;
  bool quiet = false;
  std::string format = "text";
};

// Where a finding is: its text as the line names it, and the frame and
// payload numbers where they are known.
struct FindingPlace {
  std::string text;
  std::optional<size_t> frame, payload;
};

// Each error or warning as it comes: a line of text, or an entry of the
// JSON document's "findings" array (written as it comes, so that memory
// does not grow with them; run_validate() closes the document).
class FindingWriter {
 public:
  FindingWriter(std::ostream& out, bool json) : out_(out), json_(json) {}
  void write(const FindingPlace& at, const char* level, const std::string& message) {
    if (!json_) {
      out_ << at.text << ": " << level << ": " << message << "\n";
      return;
    }
    nlohmann::ordered_json f;
    f["where"] = at.text;
    f["frame"] = at.frame ? nlohmann::ordered_json(*at.frame) : nlohmann::ordered_json();
    f["payload"] = at.payload ? nlohmann::ordered_json(*at.payload) : nlohmann::ordered_json();
    f["level"] = level;
    f["message"] = message;
    out_ << (any_ ? ",\n    " : "{\n  \"findings\": [\n    ") << f.dump();
    any_ = true;
  }
  // The findings' array closed, the document left open for the counts.
  void close_findings() {
    if (json_) out_ << (any_ ? "\n  ],\n" : "{\n  \"findings\": [],\n");
  }

 private:
  std::ostream& out_;
  bool json_;
  bool any_ = false;
};

class ValidateSink : public velmora_media::FrameSink {
 public:
  ValidateSink(const ValidateOptions& o, FindingWriter& out) : o_(o), out_(out) {}

  void frame(const StreamFrame& f) override {
    take(f);
    if (!f.payload) {
      ++without_;
      return;
    }
    if (f.payload->handled) return;
    f.payload->handled = true;
    const size_t number = f.number, index = f.payload->index;
    failed_ += check(f.payload->bytes, decoder_(*f.payload), [number, index] {
      return FindingPlace{frame_label(number) + " (payload " + std::to_string(index) + ")", number, index};
    });
  }
  void hidden(const StreamFrame& f) override { take(f); }
  // A payload of a picture that decoders drop, which no later frame keeps.
  void unshown_payload(const StreamPayload& p) override {
    const size_t index = p.index;
    failed_ += check(p.bytes, decoder_(p), [index] {
      return FindingPlace{"payload " + std::to_string(index) + " (of a picture that is not shown)", std::nullopt, index};
    });
  }

  size_t failed_ = 0, warned_ = 0, warnings_ = 0, others_failed_ = 0, without_ = 0;

 private:
  // What was skipped, and a frame's later, different payloads: they are
  // not used, but a muxer that wrote them may have meant them, so each is
  // checked as well.
  void take(const StreamFrame& f) {
    // A skipped SEI message is a failure: its metadata is lost.
    const std::optional<size_t> frame =
        f.number == velmora_media::kNotShown ? std::nullopt : std::optional<size_t>(f.number);
    for (const velmora_media::InputDamage& damage : f.damage)
      out_.write({damage_frame_label(f.number), frame, std::nullopt}, "error", damage.message + " (skipped)");
    for (const auto& [position, bytes] : f.other_payloads) {
      const FindingPlace where{
          damage_frame_label(f.number) + " (another payload, at byte " + std::to_string(position) + ")", frame,
          std::nullopt};
      out_.write(where, "warning", "the frame's first payload differs from this one and is used");
      ++warnings_;
      others_failed_ += check(bytes, decode_payload(bytes), [&where] { return where; });
    }
  }

  // Errors and warnings of one payload, printed as where() names it (made
  // only then); true when it has errors. The verdict on the payload
  // checked last is kept: the frames of a scene repeat it, and need not
  // ask the library again.
  template <typename Where>
  bool check(const std::vector<uint8_t>& bytes, const DecodedPayload& p, const Where& where) {
    if (!checked_once_ || bytes != last_bytes_) {
      errors_.clear();
      if (bytes.size() > kHostPayloadCapacity)
        errors_.push_back(std::to_string(bytes.size()) + " bytes: a host block holds " +
                          std::to_string(kHostPayloadCapacity));
      else if (!host_accepts(bytes))
        errors_.push_back("the library's validity test rejects it: not an HDR10+ T.35 header");
      if (p.status != 0)
        errors_.push_back("decoder status " + std::to_string(p.status) + ": the payload ends before the metadata does");
      notes_ = p.status == 0 ? velmora_media::hdr10plus_warnings(p.record) : std::vector<std::string>{};
      last_bytes_ = bytes;
      checked_once_ = true;
    }
    if (!errors_.empty() || (!o_.quiet && !notes_.empty())) {
      const FindingPlace named = where();
      for (const std::string& e : errors_) out_.write(named, "error", e);
      if (!o_.quiet)
        for (const std::string& n : notes_) out_.write(named, "warning", n);
    }
    warned_ += errors_.empty() && !notes_.empty();
    warnings_ += notes_.size();
    return !errors_.empty();
  }

  const ValidateOptions& o_;
  FindingWriter& out_;
  PayloadDecoder decoder_;
  bool checked_once_ = false;
  std::vector<uint8_t> last_bytes_;
  std::vector<std::string> errors_, notes_;
};

int run_validate(const ValidateOptions& o, Io& io) {
  const bool json = o.format == "json";
  FindingWriter findings(io.out, json);
  ValidateSink v(o, findings);
  const StreamedInput in = stream_input(o.input, v);
  const std::string& name = in.info.name;
  const size_t passed = in.payloads - v.failed_ - (o.strict ? v.warned_ : 0);
  const int status = in.payloads > 0 && passed == in.payloads && in.damage == 0 && v.others_failed_ == 0 ? 0 : 1;
  if (json) {
    findings.close_findings();
    nlohmann::ordered_json counts;
    counts["input"] = name;
    counts["frames"] = in.frames;
    counts["payloads"] = in.payloads;
    counts["passed"] = passed;
    counts["failed"] = v.failed_;
    counts["warnings"] = v.warnings_;
    counts["strict"] = o.strict;
    counts["damaged_units_skipped"] = in.damage;
    counts["unused_payloads_failing"] = v.others_failed_;
    counts["frames_before_any_payload"] = v.without_;
    counts["verdict"] = status == 0 ? "pass" : "fail";
    // The counts' members, after the findings, as one object.
    const std::string text = counts.dump(2);
    io.out << text.substr(2) << "\n";
    return status;
  }
  if (v.without_ > 0)
    io.out << name << ": warning: " << v.without_ << " frames come before any payload and have no metadata\n";
  io.out << name << ": " << counted(in.payloads, "payload", "payloads") << " in " << counted(in.frames, "frame", "frames")
         << ": " << passed << " pass, " << v.failed_ << " fail";
  if (in.damage > 0) io.out << ", " << counted(in.damage, "damaged NAL unit", "damaged NAL units") << " skipped";
  if (v.others_failed_) io.out << ", " << counted(v.others_failed_, "unused payload fails", "unused payloads fail");
  if (v.warnings_) io.out << ", " << counted(v.warnings_, "warning", "warnings") << (o.strict ? " (failing with --strict)" : "");
  io.out << "\n";
  if (in.payloads == 0) io.out << name << ": no HDR10+ payload found\n";
  return status;
}

}  // namespace

void add_validate_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<ValidateOptions>();
  CLI::App* sub = app.add_subcommand(
      "validate", "Check every payload: exit status 0 only when all pass (warnings do not fail unless --strict)");
  add_input_options(*sub, o->input);
  o->input.reports_damage = true;  // as errors, on standard output
  sub->add_flag("--strict", o->strict, "Count a payload with warnings as failing");
  sub->add_flag("--quiet", o->quiet, "Print errors and the verdict only");
  sub->add_option("--format", o->format,
                  "text (the default) or json: the findings (where, frame, payload, level, message), the counts "
                  "and the verdict as one JSON object")
      ->check(CLI::IsMember({"text", "json"}));
  sub->callback([o, &io, &result] { result.status = run_validate(*o, io); });
}

}  // namespace velmora_cli
