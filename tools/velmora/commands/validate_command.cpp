// `velmora validate`: for each payload, the library's validity verdict and
// decode status, and the stricter checks of HDR10+ tools as warnings.
// Frame by frame: each payload is checked when the first frame to show it
// comes, what was skipped as damaged with its frame.
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/input_options.h"
#include "host/payload_validation.h"
#include "media/av1_hdr10plus_layout.h"
#include "media/input_stream.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

struct ValidateOptions {
  InputOptions input;
  bool strict = false;
  bool quiet = false;
  std::string format = "text";
};

// Each finding as it comes: a line of text, or an entry of the JSON
// document's "findings" array (written as it comes, so that memory does
// not grow with them; the counts close the document).
class FindingWriter {
 public:
  FindingWriter(std::ostream& out, bool json) : out_(out), json_(json) {}
  void write(const PayloadFinding& f) {
    const char* level = f.error ? "error" : "warning";
    if (!json_) {
      out_ << f.where << ": " << level << ": " << f.message << "\n";
      return;
    }
    nlohmann::ordered_json j;
    j["where"] = f.where;
    j["frame"] = f.frame == velmora_media::kNotShown ? nlohmann::ordered_json() : nlohmann::ordered_json(f.frame);
    j["level"] = level;
    j["message"] = f.message;
    out_ << (any_ ? ",\n    " : "{\n  \"findings\": [\n    ") << j.dump();
    any_ = true;
  }
  // The findings' array closed, the document left open for the counts.
  void close_findings() { out_ << (any_ ? "\n  ],\n" : "{\n  \"findings\": [],\n"); }

 private:
  std::ostream& out_;
  bool json_;
  bool any_ = false;
};

// The counts and the verdict by name, after the findings.
void write_counts_json(std::ostream& out, const std::string& name, const StreamedInput& in,
                       const ValidationVerdict& verdict, bool strict, int status) {
  nlohmann::ordered_json counts;
  counts["input"] = name;
  counts["frames"] = in.frames;
  counts["payloads"] = in.payloads;
  counts["passed"] = verdict.passed;
  counts["failed"] = verdict.failed;
  counts["warnings"] = verdict.warnings;
  counts["strict"] = strict;
  counts["damaged_units_skipped"] = in.damage;
  counts["unused_payloads_failing"] = verdict.others_failed;
  counts["frames_before_any_payload"] = verdict.without_metadata;
  counts["verdict"] = status == 0 ? "pass" : "fail";
  // The object's members, after the findings' array, as one object.
  out << counts.dump(2).substr(2) << "\n";
}

// AV1 read again for where its metadata OBUs lie, which the frames'
// payloads do not tell (a pipe, a FIFO or standard input cannot be read
// twice).
std::vector<std::string> av1_layout_faults(const ValidateOptions& o, const velmora_media::InputInfo& info) {
  using velmora_media::InputKind;
  const bool ivf = info.kind == InputKind::ivf, container = info.kind == InputKind::container;
  std::error_code error;
  if ((!ivf && !container && info.kind != InputKind::av1) || !o.input.hex.empty() ||
      o.input.path == velmora_media::kStandardInputName || !std::filesystem::is_regular_file(o.input.path, error))
    return {};
  velmora_media::InputStream again(o.input.path);
  if (container) return velmora_media::av1_track_hdr10plus_layout_faults(again, o.input.path);
  return velmora_media::av1_hdr10plus_layout_faults(again, ivf);
}

int run_validate(const ValidateOptions& o, Io& io) {
  const bool json = o.format == "json";
  FindingWriter findings(io.out, json);
  PayloadValidation v(o.quiet, [&findings](const PayloadFinding& f) { findings.write(f); });
  const StreamedInput in = stream_input(o.input, v);
  const std::string& name = in.info.name;
  ValidationVerdict verdict = v.verdict(in, o.strict);
  if (verdict.without_metadata > 0 && !json)
    io.out << name << ": warning: " << verdict.without_metadata << " frames come before any payload and have no metadata\n";
  const std::vector<std::string> layout = av1_layout_faults(o, in.info);
  if (!o.quiet)
    for (const std::string& fault : layout) findings.write({name, velmora_media::kNotShown, false, fault});
  verdict.warnings += layout.size();
  if (o.strict && !layout.empty()) verdict.passes = false;
  if (json) {
    const int status = in.payloads > 0 && verdict.passes ? 0 : 1;
    findings.close_findings();
    write_counts_json(io.out, name, in, verdict, o.strict, status);
    return status;
  }

  io.out << name << ": " << counted(in.payloads, "payload", "payloads") << " in " << counted(in.frames, "frame", "frames")
         << ": " << verdict.passed << " pass, " << verdict.failed << " fail";
  if (in.damage > 0) io.out << ", " << counted(in.damage, "damaged NAL unit", "damaged NAL units") << " skipped";
  if (verdict.others_failed)
    io.out << ", " << counted(verdict.others_failed, "unused payload fails", "unused payloads fail");
  if (verdict.warnings)
    io.out << ", " << counted(verdict.warnings, "warning", "warnings") << (o.strict ? " (failing with --strict)" : "");
  io.out << "\n";
  if (in.payloads == 0) {
    io.out << name << ": no HDR10+ payload found\n";
    return 1;
  }
  return verdict.passes ? 0 : 1;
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
                  "text (the default) or json: the findings (where, frame, level, message), the counts and the "
                  "verdict as one JSON object")
      ->check(CLI::IsMember({"text", "json"}));
  sub->callback([o, &io, &result] { result.status = run_validate(*o, io); });
}

}  // namespace velmora_cli
