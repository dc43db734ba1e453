#include "host/payload_validation.h"

#include "host/host_block.h"
#include "host/input_options.h"
#include "media/hdr10plus_checks.h"

namespace velmora_cli {

void PayloadValidation::frame(const velmora_media::StreamFrame& f) {
  take(f);
  if (!f.payload) {
    ++without_;
    return;
  }
  if (f.payload->handled) return;
  f.payload->handled = true;
  const size_t number = f.number, index = f.payload->index;
  failed_ += check(
      f.payload->bytes, decoder_(*f.payload),
      [number, index] { return frame_label(number) + " (payload " + std::to_string(index) + ")"; }, number);
}

void PayloadValidation::unshown_payload(const velmora_media::StreamPayload& p) {
  const size_t index = p.index;
  failed_ += check(
      p.bytes, decoder_(p), [index] { return "payload " + std::to_string(index) + " (of a picture that is not shown)"; },
      velmora_media::kNotShown);
}

// What was skipped, and a frame's later, different payloads: they are not
// used, but a muxer that wrote them may have meant them, so each is
// checked as well.
void PayloadValidation::take(const velmora_media::StreamFrame& f) {
  // A skipped SEI message is a failure: its metadata is lost.
  for (const velmora_media::InputDamage& damage : f.damage)
    found_({damage_frame_label(f.number), f.number, true, damage.message + " (skipped)"});
  for (const auto& [position, bytes] : f.other_payloads) {
    const std::string where =
        damage_frame_label(f.number) + " (another payload, at byte " + std::to_string(position) + ")";
    found_({where, f.number, false, "the frame's first payload differs from this one and is used"});
    ++warnings_;
    others_failed_ += check(bytes, decode_payload(bytes), [&where] { return where; }, f.number);
  }
}

// Errors and warnings of one payload, named as where() names it (made only
// then); true when it has errors. The verdict on the payload checked last
// is kept: the frames of a scene repeat it, and need not ask the library
// again.
bool PayloadValidation::check(const std::vector<uint8_t>& bytes, const DecodedPayload& p,
                              const std::function<std::string()>& where, size_t frame) {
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
  if (!errors_.empty() || (!quiet_ && !notes_.empty())) {
    const std::string named = where();
    for (const std::string& e : errors_) found_({named, frame, true, e});
    if (!quiet_)
      for (const std::string& n : notes_) found_({named, frame, false, n});
  }
  warned_ += errors_.empty() && !notes_.empty();
  warnings_ += notes_.size();
  return !errors_.empty();
}

ValidationVerdict PayloadValidation::verdict(const StreamedInput& in, bool strict) const {
  ValidationVerdict v;
  v.payloads = in.payloads;
  v.frames = in.frames;
  v.failed = failed_;
  v.passed = in.payloads - failed_ - (strict ? warned_ : 0);
  v.damage = in.damage;
  v.others_failed = others_failed_;
  v.warnings = warnings_;
  v.without_metadata = without_;
  v.passes = in.payloads > 0 && v.passed == in.payloads && in.damage == 0 && others_failed_ == 0;
  return v;
}

}  // namespace velmora_cli
