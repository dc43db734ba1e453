// `velmora validate`: for each payload, the library's validity verdict and
// decode status, and the stricter checks of HDR10+ tools as warnings.
// Frame by frame: each payload is checked when the first frame to show it
// comes, what was skipped as damaged with its frame.
#include <filesystem>
#include <memory>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/host_block.h"
#include "host/input_options.h"
#include "media/av1_hdr10plus_layout.h"
#include "media/hdr10plus_checks.h"
#include "media/input_stream.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

using velmora_media::StreamFrame;
using velmora_media::StreamPayload;

struct ValidateOptions {
  InputOptions input;
  bool strict = false;
  bool quiet = false;
};

class ValidateSink : public velmora_media::FrameSink {
 public:
  ValidateSink(const ValidateOptions& o, std::ostream& out) : o_(o), out_(out) {}

  void frame(const StreamFrame& f) override {
    take(f);
    if (!f.payload) {
      ++without_;
      return;
    }
    if (f.payload->handled) return;
    f.payload->handled = true;
    const size_t number = f.number, index = f.payload->index;
    failed_ += check(f.payload->bytes, decoder_(*f.payload),
                     [number, index] { return frame_label(number) + " (payload " + std::to_string(index) + ")"; });
  }
  void hidden(const StreamFrame& f) override { take(f); }
  // A payload of a picture that decoders drop, which no later frame keeps.
  void unshown_payload(const StreamPayload& p) override {
    const size_t index = p.index;
    failed_ += check(p.bytes, decoder_(p),
                     [index] { return "payload " + std::to_string(index) + " (of a picture that is not shown)"; });
  }

  size_t failed_ = 0, warned_ = 0, warnings_ = 0, others_failed_ = 0, without_ = 0;

 private:
  // What was skipped, and a frame's later, different payloads: they are
  // not used, but a muxer that wrote them may have meant them, so each is
  // checked as well.
  void take(const StreamFrame& f) {
    // A skipped SEI message is a failure: its metadata is lost.
    for (const velmora_media::InputDamage& damage : f.damage)
      out_ << damage_frame_label(f.number) << ": error: " << damage.message << " (skipped)\n";
    for (const auto& [position, bytes] : f.other_payloads) {
      const std::string where =
          damage_frame_label(f.number) + " (another payload, at byte " + std::to_string(position) + ")";
      out_ << where << ": warning: the frame's first payload differs from this one and is used\n";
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
      const std::string named = where();
      for (const std::string& e : errors_) out_ << named << ": error: " << e << "\n";
      if (!o_.quiet)
        for (const std::string& n : notes_) out_ << named << ": warning: " << n << "\n";
    }
    warned_ += errors_.empty() && !notes_.empty();
    warnings_ += notes_.size();
    return !errors_.empty();
  }

  const ValidateOptions& o_;
  std::ostream& out_;
  PayloadDecoder decoder_;
  bool checked_once_ = false;
  std::vector<uint8_t> last_bytes_;
  std::vector<std::string> errors_, notes_;
};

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
  ValidateSink v(o, io.out);
  const StreamedInput in = stream_input(o.input, v);
  const std::string& name = in.info.name;
  if (v.without_ > 0)
    io.out << name << ": warning: " << v.without_ << " frames come before any payload and have no metadata\n";
  const std::vector<std::string> layout = av1_layout_faults(o, in.info);
  if (!o.quiet)
    for (const std::string& fault : layout) io.out << name << ": warning: " << fault << "\n";
  v.warnings_ += layout.size();

  const size_t passed = in.payloads - v.failed_ - (o.strict ? v.warned_ : 0);
  io.out << name << ": " << counted(in.payloads, "payload", "payloads") << " in " << counted(in.frames, "frame", "frames")
         << ": " << passed << " pass, " << v.failed_ << " fail";
  if (in.damage > 0) io.out << ", " << counted(in.damage, "damaged NAL unit", "damaged NAL units") << " skipped";
  if (v.others_failed_) io.out << ", " << counted(v.others_failed_, "unused payload fails", "unused payloads fail");
  if (v.warnings_) io.out << ", " << counted(v.warnings_, "warning", "warnings") << (o.strict ? " (failing with --strict)" : "");
  io.out << "\n";
  if (in.payloads == 0) {
    io.out << name << ": no HDR10+ payload found\n";
    return 1;
  }
  return passed == in.payloads && in.damage == 0 && v.others_failed_ == 0 && !(o.strict && !layout.empty()) ? 0 : 1;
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
  sub->callback([o, &io, &result] { result.status = run_validate(*o, io); });
}

}  // namespace velmora_cli
