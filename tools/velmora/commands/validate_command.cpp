// `velmora validate`: for each payload, the library's validity verdict and
// decode status, and the stricter checks of HDR10+ tools as warnings.
#include <memory>

#include "commands/command.h"
#include "commands/decoded_frames.h"
#include "commands/host_block.h"
#include "commands/input_options.h"
#include "media/hdr10plus_checks.h"

namespace velmora_cli {

namespace {

struct ValidateOptions {
  InputOptions input;
  bool strict = false;
  bool quiet = false;
};

int run_validate(const ValidateOptions& o, Io& io) {
  const DecodedInput d = decode_input(load_input(o.input));
  const auto& t = d.input.timeline;
  size_t failed = 0, warned = 0, warnings = 0;
  // A skipped SEI message is a failure: its metadata is lost.
  for (const velmora_media::TimelineDamage& damage : t.damage)
    io.out << damage_frame_label(damage.frame) << ": error: " << damage.damage.message << " (skipped)\n";
  // Errors and warnings of one payload, printed as `where`; true when it
  // has errors.
  // The verdict on the payload checked last: the frames of a scene repeat
  // it, and need not ask the library again.
  const std::vector<uint8_t>* last_bytes = nullptr;
  std::vector<std::string> errors, notes;
  auto check = [&](const std::vector<uint8_t>& bytes, const DecodedPayload& p, const std::string& where) {
    if (last_bytes == nullptr || bytes != *last_bytes) {
      errors.clear();
      if (bytes.size() > kHostPayloadCapacity)
        errors.push_back(std::to_string(bytes.size()) + " bytes: a host block holds " +
                         std::to_string(kHostPayloadCapacity));
      else if (!host_accepts(bytes))
        errors.push_back("the library's validity test rejects it: not an HDR10+ T.35 header");
      if (p.status != 0)
        errors.push_back("decoder status " + std::to_string(p.status) + ": the payload ends before the metadata does");
      notes = p.status == 0 ? velmora_media::hdr10plus_warnings(p.record) : std::vector<std::string>{};
      last_bytes = &bytes;
    }
    for (const std::string& e : errors) io.out << where << ": error: " << e << "\n";
    if (!o.quiet)
      for (const std::string& n : notes) io.out << where << ": warning: " << n << "\n";
    warned += errors.empty() && !notes.empty();
    warnings += notes.size();
    return !errors.empty();
  };
  for (size_t i = 0; i < t.payloads.size(); ++i) {
    // A payload of a picture that decoders drop (and no later frame keeps)
    // belongs to no shown frame.
    const std::string where = d.frame_of_payload[i] == velmora_media::kNoPayload
                                  ? "payload " + std::to_string(i) + " (of a picture that is not shown)"
                                  : frame_label(d.frame_of_payload[i]) + " (payload " + std::to_string(i) + ")";
    failed += check(t.payloads[i], d.payloads[i], where);
  }
  // A frame's later, different payloads are not used, but a muxer that
  // wrote them may have meant them: each is checked as well.
  size_t others_failed = 0;
  for (const auto& other : t.other_payloads) {
    const std::string where = damage_frame_label(other.frame) + " (another payload, at byte " +
                              std::to_string(other.position) + ")";
    io.out << where << ": warning: the frame's first payload differs from this one and is used\n";
    ++warnings;
    others_failed += check(other.bytes, decode_payload(other.bytes), where);
  }
  size_t without = 0;
  for (const auto& frame : t.frames) without += frame.payload == velmora_media::kNoPayload;
  if (without > 0)
    io.out << d.input.name << ": warning: " << without << " frames come before any payload and have no metadata\n";

  const size_t passed = t.payloads.size() - failed - (o.strict ? warned : 0);
  io.out << d.input.name << ": " << t.payloads.size() << " payloads in " << t.frames.size() << " frames: " << passed
         << " pass, " << failed << " fail";
  if (!t.damage.empty()) io.out << ", " << t.damage.size() << " damaged NAL units skipped";
  if (others_failed) io.out << ", " << others_failed << " unused payloads fail";
  if (warnings) io.out << ", " << warnings << " warnings" << (o.strict ? " (failing with --strict)" : "");
  io.out << "\n";
  if (t.payloads.empty()) {
    io.out << d.input.name << ": no HDR10+ payload found\n";
    return 1;
  }
  return passed == t.payloads.size() && t.damage.empty() && others_failed == 0 ? 0 : 1;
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
