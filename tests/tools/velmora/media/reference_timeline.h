// The whole-stream rule of presentation order, kept for the tests only: a
// stream collected whole and stably sorted by its order keys, which the
// tool's streamed presentation window must agree with.
#ifndef VELMORA_TESTS_TOOLS_MEDIA_REFERENCE_TIMELINE_H
#define VELMORA_TESTS_TOOLS_MEDIA_REFERENCE_TIMELINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/coded_frame.h"
#include "media/metadata_timeline.h"

namespace velmora_media {

// Orders frames for presentation. A frame without a payload keeps the one
// most recently seen in decoding order, as a decoder keeps its last SEI;
// frames then follow their order keys (stable, so equal or missing keys
// keep decoding order).
//
// Frames come one at a time in decoding order; each costs a few bytes
// until finish(), its payload one copy per run of equal ones.
class TimelineBuilder {
 public:
  void add(CodedFrame frame);
  MetadataTimeline finish();

 private:
  // Presentation keys packed into 64 bits while they fit (picture order
  // counts, small timestamps); all of them widened when one does not.
  void add_key(const OrderKey& key);

  MetadataTimeline timeline_;
  size_t decoded_ = 0;
  size_t current_ = kNoPayload;
  bool keyed_ = true;
  bool wide_ = false;
  std::vector<uint64_t> packed_keys_;
  std::vector<OrderKey> wide_keys_;
};

MetadataTimeline build_timeline(std::vector<CodedFrame> decode_order);

}  // namespace velmora_media

#endif  // VELMORA_TESTS_TOOLS_MEDIA_REFERENCE_TIMELINE_H
