// One coded picture (an HEVC access unit, an AV1 temporal unit) as the
// extractors report it, in decoding order.
#ifndef VELMORA_TOOLS_MEDIA_CODED_FRAME_H
#define VELMORA_TOOLS_MEDIA_CODED_FRAME_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora_media {

// A frame number (presentation order) for what belongs to no shown frame.
constexpr size_t kNotShown = static_cast<size_t>(-1);

// Presentation order: timestamps, or (coded video sequence, picture order
// count) for streams without them.
struct OrderKey {
  int64_t major = 0;
  int64_t minor = 0;
  bool operator<(const OrderKey& o) const {
    return major != o.major ? major < o.major : minor < o.minor;
  }
};

// A part of the input that could not be read and was skipped (a damaged
// SEI message): where it starts and what was wrong.
struct InputDamage {
  uint64_t byte = 0;
  std::string message;  // "NAL unit at byte 22849: SEI message 1: payload size ..."
};

struct CodedFrame {
  // Offset in the file of the frame's first byte (or its packet's).
  uint64_t position = 0;
  // Where the frame goes in presentation order; empty when unknown.
  std::optional<OrderKey> order;
  // The frame's HDR10+ T.35 payload, from the country code on.
  std::optional<std::vector<uint8_t>> payload;
  uint64_t payload_position = 0;
  // False for a picture that decoders drop (a RASL picture whose
  // references precede the stream): its payload still counts as seen.
  bool shown = true;
  // HDR10+ messages in the same frame after the first, which are ignored.
  unsigned ignored_payloads = 0;
  // Of those, the ones that differ from the first (for checks and
  // warnings), with their positions.
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> other_payloads;
  // What of the frame was skipped as damaged.
  std::vector<InputDamage> damage;
  // A JSON file's SceneId for the frame.
  std::optional<uint32_t> scene_id;
};

// Takes an HDR10+ payload found in `frame`. The first of a frame is its
// payload; a later one is counted as ignored and, when it differs, kept
// aside.
inline void take_payload(CodedFrame& frame, std::vector<uint8_t> bytes, uint64_t position) {
  if (!frame.payload) {
    frame.payload = std::move(bytes);
    frame.payload_position = position;
    return;
  }
  ++frame.ignored_payloads;
  if (bytes != *frame.payload) frame.other_payloads.emplace_back(position, std::move(bytes));
}

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_CODED_FRAME_H
