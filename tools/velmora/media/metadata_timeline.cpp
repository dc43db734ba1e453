/*
 * Turns frames given in decoding order into a timeline in presentation order. Payloads are
 * assigned first, while decoding order still holds, because a frame without one keeps the last
 * decoded; only then are the shown frames sorted.
 */
#include "media/metadata_timeline.h"

#include <algorithm>

namespace velmora_media {

MetadataTimeline build_timeline(std::vector<CodedFrame> decode_order) {
  MetadataTimeline timeline;
  std::vector<TimelineFrame> frames;
  frames.reserve(decode_order.size());
  size_t current = kNoPayload;
  for (size_t i = 0; i < decode_order.size(); ++i) {
    CodedFrame& coded = decode_order[i];
    TimelineFrame frame;
    frame.decode_index = i;
    frame.position = coded.position;
    if (coded.payload) {
      current = timeline.payloads.size();
      timeline.payloads.push_back(std::move(*coded.payload));
      timeline.payload_positions.push_back(coded.payload_position);
    } else {
      frame.carried = current != kNoPayload;
    }
    frame.payload = current;
    timeline.ignored_payloads += coded.ignored_payloads;
    // A hidden frame gets no place here, but its payload is already current and carries on to
    // later frames.
    if (coded.shown) frames.push_back(frame);
  }
  const bool keyed = std::all_of(decode_order.begin(), decode_order.end(),
                                 [](const CodedFrame& f) { return f.order.has_value(); });
  // One frame without an order key leaves all in decoding order. Orders 0, 8, 4 give decode
  // indices 0, 2, 1.
  if (keyed) {
    std::stable_sort(frames.begin(), frames.end(), [&](const TimelineFrame& a, const TimelineFrame& b) {
      return *decode_order[a.decode_index].order < *decode_order[b.decode_index].order;
    });
  }
  // The reverse map, from decode index to frame number; hidden frames keep kNoFrame.
  std::vector<size_t> shown_as(decode_order.size(), kNoFrame);
  for (size_t f = 0; f < frames.size(); ++f) shown_as[frames[f].decode_index] = f;
  for (size_t i = 0; i < decode_order.size(); ++i) {
    for (InputDamage& d : decode_order[i].damage) timeline.damage.push_back({shown_as[i], std::move(d)});
    for (auto& [position, bytes] : decode_order[i].other_payloads)
      timeline.other_payloads.push_back({shown_as[i], position, std::move(bytes)});
  }
  timeline.frames = std::move(frames);
  return timeline;
}

}  // namespace velmora_media
