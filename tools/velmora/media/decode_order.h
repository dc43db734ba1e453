// Metadata an encoder wrote in decoding order: each access unit in
// decoding order took the next entry, so that with B-frames presentation
// order shows the entries shuffled into scenes of one to three frames.
// Read in decoding order, frame N (presentation order) gets what access
// unit N (decoding order) carries, or keeps, as a decoder keeps its last
// SEI. Without that reading, the same count tells such a stream apart:
// its metadata changes far more often in presentation order than in
// decoding order.
#ifndef VELMORA_TOOLS_MEDIA_DECODE_ORDER_H
#define VELMORA_TOOLS_MEDIA_DECODE_ORDER_H

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "media/metadata_timeline.h"
#include "media/presentation_window.h"

namespace velmora_media {

// Changes of the metadata (from one frame's payload to a different one)
// counted both ways.
struct OrderChanges {
  size_t presentation = 0, decoding = 0;
  // Many more changes in presentation order than in decoding order (at
  // least twice as many, and kLooksMisorderedMargin more).
  bool looks_decode_ordered() const;
};

// The warning for such a stream named `name`, or empty.
std::string decode_order_warning(const std::string& name, const OrderChanges& changes);

// Hands frames on to `inner` as they come, or with `decode_order` each
// with the payload of the access unit of its number in decoding order
// (waiting in a queue as deep as the stream reorders), and counts the
// changes both ways. finish() hands on what still waits.
class DecodeOrderSink : public FrameSink {
 public:
  DecodeOrderSink(FrameSink& inner, bool decode_order) : inner_(inner), decode_order_(decode_order) {}
  void frame(const StreamFrame& f) override;
  void hidden(const StreamFrame& f) override;
  void unshown_payload(const StreamPayload& p) override { inner_.unshown_payload(p); }
  void finish();
  const OrderChanges& changes() const { return changes_; }

 private:
  struct Unit {
    std::shared_ptr<StreamPayload> payload;
    bool carried = false;
  };
  void note(const StreamFrame& f);
  void count_in_decoding_order(bool to_the_end);
  void release(bool to_the_end);
  void hand_on(const StreamFrame& f);

  FrameSink& inner_;
  bool decode_order_;
  OrderChanges changes_;
  // By decoding order: what each unit carries or keeps, for the count
  // (from next_counted_ on) and for the reading (from waiting_'s first).
  std::map<size_t, Unit> units_;
  size_t next_counted_ = 0;
  bool counted_any_ = false, handed_any_ = false;
  std::shared_ptr<StreamPayload> last_counted_, last_handed_;
  std::deque<StreamFrame> waiting_;
  // The inner sink ended the read (StopReading): nothing more goes to it.
  bool stopped_ = false;
};

// The same reading of a whole timeline, frames in presentation order.
void to_decode_order(MetadataTimeline& timeline);
// The changes of a whole timeline, counted both ways.
OrderChanges order_changes(const MetadataTimeline& timeline);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_DECODE_ORDER_H
