/*
 * Pairs presentation frame N with the payload of decoding unit N, either frame by frame as a
 * stream is read or over a whole timeline at once, and counts payload changes in both orders. In
 * the streaming case each picture, shown or hidden, is first noted in units_ under its decoding
 * number; counting and releasing then advance as gaps in that map close. finish() has to follow
 * the last frame: it counts past the gaps that remain and releases the frames still queued.
 */
#include "media/decode_order.h"

#include <algorithm>
#include <vector>

namespace velmora_media {

namespace {

// How many more changes presentation order must show before a stream is
// taken for one written in decoding order: a few reordered B-frames at
// scene cuts of a well-made stream add one or two.
constexpr size_t kLooksMisorderedMargin = 3;

// Compares bytes, since equal metadata may sit in separate objects. A payload beside none is a
// change; none beside none is not.
bool differ(const std::shared_ptr<StreamPayload>& a, const std::shared_ptr<StreamPayload>& b) {
  if (a == b) return false;
  return !a || !b || a->bytes != b->bytes;
}

}  // namespace

bool OrderChanges::looks_decode_ordered() const {
  // 3 changes against 0 pass; 3 against 1 fail the margin, 8 against 5 the ratio.
  return presentation >= 2 * decoding && presentation >= decoding + kLooksMisorderedMargin;
}

std::string decode_order_warning(const std::string& name, const OrderChanges& changes) {
  if (!changes.looks_decode_ordered()) return "";
  return name + ": its metadata changes " + std::to_string(changes.presentation) +
         " times in presentation order but " + std::to_string(changes.decoding) +
         " times in decoding order: its entries look written in decoding order; --decode-order reads them so";
}

void DecodeOrderSink::note(const StreamFrame& f) {
  units_[f.decoded] = Unit{f.payload, f.carried};
}

void DecodeOrderSink::frame(const StreamFrame& f) {
  note(f);
  // Uses the frame's own payload, before release() swaps in another. handed_any_ tells "no frame
  // yet" from a previous frame without a payload.
  if (handed_any_) changes_.presentation += differ(last_handed_, f.payload);
  handed_any_ = true;
  last_handed_ = f.payload;
  count_in_decoding_order(false);
  if (!decode_order_) {
    hand_on(f);
  } else {
    waiting_.push_back(f);
    release(false);
  }
  // What neither the count nor a waiting frame needs again.
  const size_t needed = std::min(next_counted_, waiting_.empty() ? next_counted_ : waiting_.front().number);
  while (!units_.empty() && units_.begin()->first + 1 < needed) units_.erase(units_.begin());
}

// A hidden picture takes a place in decoding order, so it can close a gap there, but it has no
// part in the presentation count.
void DecodeOrderSink::hidden(const StreamFrame& f) {
  note(f);
  count_in_decoding_order(false);
  inner_.hidden(f);
}

void DecodeOrderSink::count_in_decoding_order(bool to_the_end) {
  for (auto it = units_.lower_bound(next_counted_); it != units_.end(); ++it) {
    // Stops at a gap, as neighbours can't be compared until it is filled: with units 0 and 2
    // noted, 0 is counted, and 2 waits for 1.
    if (it->first != next_counted_ && !to_the_end) break;
    if (counted_any_) changes_.decoding += differ(last_counted_, it->second.payload);
    counted_any_ = true;
    last_counted_ = it->second.payload;
    next_counted_ = it->first + 1;
  }
}

void DecodeOrderSink::release(bool to_the_end) {
  while (!waiting_.empty()) {
    StreamFrame f = std::move(waiting_.front());
    // Unit N, or at the end the last unit before it (a picture not shown
    // took a place in decoding order).
    auto it = units_.upper_bound(f.number);
    // An earlier unit is no substitute while unit N may still arrive, so the frame goes back to
    // the front and those behind it keep their order.
    if (it == units_.begin() || (std::prev(it)->first != f.number && !to_the_end)) {
      waiting_.front() = std::move(f);
      return;
    }
    // Popped before it is handed on, so that a throwing sink leaves no moved-from frame in the
    // queue.
    waiting_.pop_front();
    const Unit& unit = std::prev(it)->second;
    f.payload = unit.payload;
    f.carried = unit.carried;
    hand_on(f);
  }
}

void DecodeOrderSink::hand_on(const StreamFrame& f) {
  try {
    inner_.frame(f);
  } catch (const StopReading&) {
    stopped_ = true;
    throw;
  }
}

void DecodeOrderSink::finish() {
  count_in_decoding_order(true);
  if (!stopped_) release(true);
}

void to_decode_order(MetadataTimeline& timeline) {
  std::vector<std::pair<size_t, TimelineFrame>> by_decoding;
  // Copied first, because the loop below overwrites payloads that later frames still have to read.
  for (const TimelineFrame& f : timeline.frames) by_decoding.emplace_back(f.decode_index, f);
  std::sort(by_decoding.begin(), by_decoding.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t n = 0; n < timeline.frames.size(); ++n) {
    // Finds the last unit numbered n or lower. With decode indices 0, 2, 3, 1, frame 1 takes the
    // payload of frame 3, and frame 2 that of frame 1.
    auto it = std::upper_bound(by_decoding.begin(), by_decoding.end(), n,
                               [](size_t value, const auto& e) { return value < e.first; });
    if (it == by_decoding.begin()) continue;
    const TimelineFrame& unit = std::prev(it)->second;
    timeline.frames[n].payload = unit.payload;
    timeline.frames[n].carried = unit.carried;
  }
}

OrderChanges order_changes(const MetadataTimeline& timeline) {
  auto changed = [&timeline](size_t a, size_t b) {
    if (a == b) return false;
    // kNoPayload is ruled out before either value indexes payloads; different indices may still
    // hold equal payloads.
    return a == kNoPayload || b == kNoPayload || timeline.payloads[a] != timeline.payloads[b];
  };
  OrderChanges c;
  std::vector<std::pair<size_t, size_t>> by_decoding;
  for (size_t i = 0; i < timeline.frames.size(); ++i) {
    if (i > 0) c.presentation += changed(timeline.frames[i - 1].payload, timeline.frames[i].payload);
    by_decoding.emplace_back(timeline.frames[i].decode_index, timeline.frames[i].payload);
  }
  std::sort(by_decoding.begin(), by_decoding.end());
  for (size_t i = 1; i < by_decoding.size(); ++i) c.decoding += changed(by_decoding[i - 1].second, by_decoding[i].second);
  return c;
}

}  // namespace velmora_media
