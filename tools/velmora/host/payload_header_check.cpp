/*
 * Puts payloads through the library's validity test and, at the first rejection, throws or, when
 * forced, keeps the reason for one warning. check() must see the payloads in the order they are
 * shown, because it compares each with the one before; finish() comes last and reads what check()
 * gathered.
 */
#include "host/payload_header_check.h"

#include <cstdio>

#include "support/command.h"
#include "host/host_block.h"

namespace velmora_cli {

std::string t35_header_text(const std::vector<uint8_t>& p) {
  auto at = [&p](size_t i) { return i < p.size() ? unsigned{p[i]} : 0u; };
  if (p.size() < 6) return std::to_string(p.size()) + " bytes, shorter than a T.35 header";
  char text[128];
  std::snprintf(text, sizeof text, "country 0x%02X, provider 0x%04X, oriented code 0x%04X, application identifier %u",
                at(0), (at(1) << 8) | at(2), (at(3) << 8) | at(4), at(5));
  return text;
}

namespace {

std::string rejection(const std::vector<uint8_t>& bytes) {
  return "the library's validity test rejects the payload (" + t35_header_text(bytes) +
         "; HDR10+ is country 0xB5, provider 0x003C, oriented code 0x0001, application identifier 4)";
}

}  // namespace

// The shortcut serves accepted payloads only: a rejected one that comes again is tested and
// counted again. An empty payload never takes it, since the initial state, accepted with no bytes,
// would match it untested.
void PayloadHeaderCheck::check(const std::vector<uint8_t>& bytes, size_t payload_index, size_t frame) {
  // A repeat of the payload before (a scene's frames) gets its verdict.
  if (last_accepted_ && !last_bytes_.empty() && bytes == last_bytes_) return;
  last_bytes_ = bytes;
  // The size test comes first, so host_accepts() never gets more bytes than a host block holds.
  last_accepted_ = bytes.size() <= kHostPayloadCapacity && host_accepts(bytes);
  if (last_accepted_) return;
  // Only the first rejection is described; later ones just raise the count.
  if (rejected_++ > 0) return;
  first_where_ = name_ + ": " +
                 (frame == velmora_media::kNotShown ? "payload " + std::to_string(payload_index) : frame_label(frame));
  first_why_ = bytes.size() > kHostPayloadCapacity
                   ? "the payload's " + std::to_string(bytes.size()) + " bytes exceed the " +
                         std::to_string(kHostPayloadCapacity) + " a host block holds"
                   : rejection(bytes);
  if (!force_) throw CommandError(first_where_ + ": " + first_why_ + "; --force goes on");
}

void PayloadHeaderCheck::finish(std::ostream& err) const {
  if (rejected_ == 0) return;
  err << "velmora: warning: " << first_where_ << ": " << first_why_;
  if (rejected_ > 1) err << "; " << rejected_ << " payloads in all";
  err << "; going on (--force)\n";
}

}  // namespace velmora_cli
