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

// A payload's index held in 32 bits (a film has some hundred thousand
// frames), read as a size_t with kNoPayload for none.
class PayloadIndex {
 public:
  PayloadIndex(size_t i = kNoPayload) : value_(i == kNoPayload ? kNone : static_cast<uint32_t>(i)) {}
  operator size_t() const { return value_ == kNone ? kNoPayload : value_; }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t value_;
};

// Eight bytes a frame: a stream's frames are held whole for the commands
// that look back or ahead (carried payloads, scenes, one frame by number).
struct TimelineFrame {
  // Index into MetadataTimeline::payloads; kNoPayload when no payload has
  // been seen yet in decoding order.
  PayloadIndex payload;
  uint32_t decode_index : 31;
  // The payload came with an earlier frame in decoding order.
  bool carried : 1;
  TimelineFrame() : decode_index(0), carried(false) {}
};
static_assert(sizeof(TimelineFrame) == 8, "a frame of the timeline costs eight bytes");

// A skipped part of the input, with the frame (presentation order) it
// belonged to; kNotShown for a picture that is not shown.
struct TimelineDamage {
  size_t frame = kNotShown;
  InputDamage damage;
};

struct MetadataTimeline {
  // Payloads in decoding order, each as found.
  PayloadStore payloads;
  // Frames in presentation order; frame numbers are indices here.
  std::vector<TimelineFrame> frames;
  // HDR10+ messages beyond the first in a frame, which were ignored.
  unsigned ignored_payloads = 0;
  // What was skipped as damaged, in input order.
  std::vector<TimelineDamage> damage;
  // HDR10+ payloads of a frame after its first that differ from it: only
  // the first is used; these are checked and warned of.
  struct OtherPayload {
    size_t frame = kNotShown;
    uint64_t position = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<OtherPayload> other_payloads;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_METADATA_TIMELINE_H
