// The HDR10+ metadata of every frame of a stream, in presentation order.
#ifndef VELMORA_TOOLS_MEDIA_METADATA_TIMELINE_H
#define VELMORA_TOOLS_MEDIA_METADATA_TIMELINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/coded_frame.h"
#include "media/payload_store.h"

namespace velmora_media {

constexpr size_t kNoPayload = static_cast<size_t>(-1);

struct TimelineFrame {
  // Index into MetadataTimeline::payloads; kNoPayload when no payload has
  // been seen yet in decoding order.
  size_t payload = kNoPayload;
  // The payload came with an earlier frame in decoding order.
  bool carried = false;
  size_t decode_index = 0;
  uint64_t position = 0;
};

// A skipped part of the input, with the frame (presentation order) it
// belonged to; kNoFrame for a picture that is not shown.
constexpr size_t kNoFrame = static_cast<size_t>(-1);
struct TimelineDamage {
  size_t frame = kNoFrame;
  InputDamage damage;
};

struct MetadataTimeline {
  // Payloads in decoding order, each as found.
  PayloadStore payloads;
  std::vector<uint64_t> payload_positions;
  // Frames in presentation order; frame numbers are indices here.
  std::vector<TimelineFrame> frames;
  // HDR10+ messages beyond the first in a frame, which were ignored.
  unsigned ignored_payloads = 0;
  // What was skipped as damaged, in input order.
  std::vector<TimelineDamage> damage;
  // HDR10+ payloads of a frame after its first that differ from it: only
  // the first is used; these are checked and warned of.
  struct OtherPayload {
    size_t frame = kNoFrame;
    uint64_t position = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<OtherPayload> other_payloads;
};

// Orders frames for presentation. A frame without a payload keeps the one
// most recently seen in decoding order, as a decoder keeps its last SEI;
// frames then follow their order keys (stable, so equal or missing keys
// keep decoding order).
MetadataTimeline build_timeline(std::vector<CodedFrame> decode_order);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_METADATA_TIMELINE_H
