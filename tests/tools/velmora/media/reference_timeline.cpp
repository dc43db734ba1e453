/*
 * Turns frames taken in decoding order into a timeline in presentation order.
 * TimelineBuilder::add() gives a frame its payload index, stores shown frames with their order
 * keys, and files damage and other payloads under the frame's decoding place; finish() sorts by
 * key and moves those references along. Payloads are settled before the sort, so a frame keeps the
 * one last decoded. A builder serves one stream, with finish() called once after its frames,
 * because finish() leaves the counters and flags as they stand.
 */
#include "reference_timeline.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace velmora_media {

namespace {

// The widest frame count a TimelineFrame's decoding index holds.
constexpr size_t kMaxFrames = size_t{1} << 31;

bool fits_packed(const OrderKey& key) {
  return key.major >= 0 && key.major <= std::numeric_limits<uint32_t>::max() &&
         key.minor >= std::numeric_limits<int32_t>::min() && key.minor <= std::numeric_limits<int32_t>::max();
}

// Major in the high half, minor offset to unsigned in the low: the packed
// keys compare as the keys do.
uint64_t packed(const OrderKey& key) {
  // Needs a key that passes fits_packed(). Flipping the top bit puts negative minors below the
  // others: -1 becomes 0x7FFFFFFF and 0 becomes 0x80000000.
  return (static_cast<uint64_t>(key.major) << 32) | (static_cast<uint32_t>(key.minor) ^ 0x80000000u);
}

// Flipping the same bit again restores the sign: 0x7FFFFFFF turns back into -1.
OrderKey unpacked(uint64_t p) {
  return OrderKey{static_cast<int64_t>(p >> 32), static_cast<int32_t>(static_cast<uint32_t>(p) ^ 0x80000000u)};
}

// The frames' order for presentation: indices into `keys`, stably sorted;
// empty when the keys are in order already.
template <typename Key>
std::vector<uint32_t> presentation_order(const std::vector<Key>& keys) {
  // Equal neighbours count as sorted, so a stream without reordering skips the index vector and
  // the copy in finish().
  if (std::is_sorted(keys.begin(), keys.end())) return {};
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  return order;
}

}  // namespace

void TimelineBuilder::add_key(const OrderKey& key) {
  // The first key that does not fit moves the earlier ones over as well, since keys of both forms
  // could not be sorted together. The swap with an empty vector gives the memory back, which
  // clear() need not do.
  if (!wide_ && !fits_packed(key)) {
    wide_keys_.reserve(packed_keys_.size() + 1);
    for (uint64_t p : packed_keys_) wide_keys_.push_back(unpacked(p));
    std::vector<uint64_t>().swap(packed_keys_);
    wide_ = true;
  }
  if (wide_)
    wide_keys_.push_back(key);
  else
    packed_keys_.push_back(packed(key));
}

void TimelineBuilder::add(CodedFrame coded) {
  if (decoded_ >= kMaxFrames) throw std::length_error("more than 2^31 frames");
  TimelineFrame frame;
  // The limit above keeps decoded_ below 2^31, so the mask drops no set bit.
  frame.decode_index = static_cast<uint32_t>(decoded_) & 0x7FFFFFFFu;
  if (coded.payload) {
    // Done whether or not the frame is shown, so the payload of a dropped picture still passes to
    // the frames after it.
    current_ = timeline_.payloads.size();
    timeline_.payloads.push_back(std::move(*coded.payload));
  } else {
    frame.carried = current_ != kNoPayload;
  }
  frame.payload = current_;
  timeline_.ignored_payloads += coded.ignored_payloads;
  // One frame without a key, even one that is not shown, ends sorting for the whole stream, and
  // the keys gathered so far are of no more use.
  if (keyed_ && !coded.order) {
    keyed_ = false;
    std::vector<uint64_t>().swap(packed_keys_);
    std::vector<OrderKey>().swap(wide_keys_);
  }
  // Until finish(), a damage's frame is its index among the shown frames
  // in decoding order.
  const size_t shown_at = coded.shown ? timeline_.frames.size() : kNotShown;
  if (coded.shown) {
    timeline_.frames.push_back(frame);
    // Keys are stored for shown frames alone, so a key's index is also its frame's index in
    // timeline_.frames, as finish() requires.
    if (keyed_) add_key(*coded.order);
  }
  for (InputDamage& d : coded.damage) timeline_.damage.push_back({shown_at, std::move(d)});
  for (auto& [position, bytes] : coded.other_payloads)
    timeline_.other_payloads.push_back({shown_at, position, std::move(bytes)});
  ++decoded_;
}

MetadataTimeline TimelineBuilder::finish() {
  std::vector<uint32_t> order;
  // Keys 0, 4, 2 give the order {0, 2, 1}. An empty order means the frames already stand as they
  // should, either in key order or for want of keys.
  if (keyed_) order = wide_ ? presentation_order(wide_keys_) : presentation_order(packed_keys_);
  std::vector<uint64_t>().swap(packed_keys_);
  std::vector<OrderKey>().swap(wide_keys_);
  if (!order.empty()) {
    std::vector<TimelineFrame> sorted;
    sorted.reserve(order.size());
    for (uint32_t i : order) sorted.push_back(timeline_.frames[i]);
    timeline_.frames = std::move(sorted);
    // The few frames with damage or other payloads, from decoding to
    // presentation place.
    std::vector<size_t> moved;
    for (const TimelineDamage& d : timeline_.damage) moved.push_back(d.frame);
    for (const auto& o : timeline_.other_payloads) moved.push_back(o.frame);
    // Sorted and without duplicates, so that the binary searches below find one place per frame.
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    std::vector<size_t> placed(moved.size(), kNotShown);
    if (!moved.empty()) {
      // Here order[f] is the old index and f the new one: with the order {2, 0, 1}, damage on old
      // frame 0 moves to frame 1.
      for (size_t f = 0; f < order.size(); ++f) {
        const auto at = std::lower_bound(moved.begin(), moved.end(), size_t{order[f]});
        if (at != moved.end() && *at == order[f]) placed[static_cast<size_t>(at - moved.begin())] = f;
      }
    }
    // Other than kNotShown, a frame passed in was put into moved above, so lower_bound lands on it
    // exactly. The damage and payload lists themselves stay in decoding order.
    auto place = [&](size_t frame) {
      if (frame == kNotShown) return kNotShown;
      return placed[static_cast<size_t>(std::lower_bound(moved.begin(), moved.end(), frame) - moved.begin())];
    };
    for (TimelineDamage& d : timeline_.damage) d.frame = place(d.frame);
    for (auto& o : timeline_.other_payloads) o.frame = place(o.frame);
  }
  MetadataTimeline done = std::move(timeline_);
  timeline_ = MetadataTimeline{};
  return done;
}

MetadataTimeline build_timeline(std::vector<CodedFrame> decode_order) {
  TimelineBuilder builder;
  for (CodedFrame& frame : decode_order) builder.add(std::move(frame));
  return builder.finish();
}

}  // namespace velmora_media
