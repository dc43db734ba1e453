// Presentation order and the carrying of payloads in decoding order.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "media/metadata_timeline.h"
#include "reference_timeline.h"

namespace {

using namespace velmora_media;

CodedFrame frame(int64_t key, int payload = -1) {
  CodedFrame f;
  f.order = OrderKey{0, key};
  if (payload >= 0) f.payload = std::vector<uint8_t>{static_cast<uint8_t>(payload)};
  return f;
}

TEST(MetadataTimeline, FramesWithoutPayloadKeepTheLastOneInDecodingOrder) {
  // Decoding order I0 P4 B2 B1 B3 P8(payload) B6 B5 B7: the B frames after
  // P8 in decoding order show before it, yet keep its metadata, as a
  // decoder that keeps its last SEI gives them.
  std::vector<CodedFrame> decode = {frame(0, 10), frame(4), frame(2), frame(1), frame(3),
                                    frame(8, 20), frame(6), frame(5), frame(7)};
  const MetadataTimeline t = build_timeline(std::move(decode));
  ASSERT_EQ(t.payloads.size(), 2u);
  std::vector<int> shown;
  std::vector<size_t> decode_index;
  for (const TimelineFrame& f : t.frames) {
    shown.push_back(t.payloads[f.payload][0]);
    decode_index.push_back(f.decode_index);
  }
  EXPECT_EQ(shown, (std::vector<int>{10, 10, 10, 10, 10, 20, 20, 20, 20}));
  EXPECT_EQ(decode_index, (std::vector<size_t>{0, 3, 2, 4, 1, 7, 6, 8, 5}));
  EXPECT_FALSE(t.frames[0].carried);
  EXPECT_TRUE(t.frames[5].carried);
  EXPECT_FALSE(t.frames[8].carried);
}

TEST(MetadataTimeline, FramesBeforeAnyPayloadHaveNoneAndUnkeyedFramesKeepDecodingOrder) {
  std::vector<CodedFrame> decode(3);
  decode[1].payload = std::vector<uint8_t>{7};
  decode[0].order = OrderKey{0, 9};  // one key alone does not reorder
  const MetadataTimeline t = build_timeline(std::move(decode));
  ASSERT_EQ(t.frames.size(), 3u);
  EXPECT_EQ(t.frames[0].payload, kNoPayload);
  EXPECT_FALSE(t.frames[0].carried);
  EXPECT_EQ(t.frames[1].payload, 0u);
  EXPECT_TRUE(t.frames[2].carried);
}

TEST(MetadataTimeline, DroppedPicturesStillPassTheirPayloadOn) {
  std::vector<CodedFrame> decode = {frame(8, 1), frame(6, 2), frame(7), frame(9)};
  decode[1].shown = false;
  const MetadataTimeline t = build_timeline(std::move(decode));
  ASSERT_EQ(t.frames.size(), 3u);
  EXPECT_EQ(t.frames[0].decode_index, 2u);  // key 7
  EXPECT_EQ(t.payloads[t.frames[0].payload][0], 2);
  EXPECT_EQ(t.payloads.size(), 2u);
}

// The whole-stream rule, written plainly: carry the last payload in
// decoding order, then sort the shown frames stably by key when every
// frame has one. Per shown frame: its payload's first byte pair, carried,
// decoding index; per damage: its frame.
struct Plain {
  std::vector<std::vector<size_t>> frames;
  std::vector<size_t> damage_frames;
};
Plain plain_timeline(const std::vector<CodedFrame>& decode) {
  std::vector<std::vector<size_t>> rows;
  std::vector<std::optional<OrderKey>> keys;
  std::vector<size_t> decode_of_row;
  size_t current = kNoPayload, payloads = 0;
  bool keyed = true;
  for (size_t i = 0; i < decode.size(); ++i) {
    const CodedFrame& f = decode[i];
    keyed = keyed && f.order.has_value();
    const bool carried = !f.payload && current != kNoPayload;
    if (f.payload) current = payloads++;
    if (!f.shown) continue;
    rows.push_back({current, carried ? 1u : 0u, i});
    keys.push_back(f.order);
    decode_of_row.push_back(i);
  }
  std::vector<size_t> order(rows.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (keyed) std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return *keys[a] < *keys[b]; });
  Plain p;
  std::vector<size_t> shown_as(decode.size(), kNotShown);
  for (size_t f = 0; f < order.size(); ++f) {
    p.frames.push_back(rows[order[f]]);
    shown_as[decode_of_row[order[f]]] = f;
  }
  for (size_t i = 0; i < decode.size(); ++i)
    for (size_t k = 0; k < decode[i].damage.size(); ++k) p.damage_frames.push_back(shown_as[i]);
  return p;
}

TEST(MetadataTimeline, ALongStreamBuiltFrameByFrameMatchesTheWholeStreamRule) {
  // Groups of pictures with a B pyramid, new sequences, frames without a
  // payload, dropped pictures and damage; picture order counts, then
  // timestamps too wide to pack, then one frame without a key.
  struct Case {
    const char* name;
    int64_t major_step;
    bool drop_one_key;
  };
  for (const Case& c : {Case{"picture order counts", 1, false}, Case{"wide timestamps", int64_t{1} << 33, false},
                        Case{"one frame unkeyed", 1, true}}) {
    std::mt19937 random(7);
    std::vector<CodedFrame> decode;
    const int pyramid[] = {0, 8, 4, 2, 1, 3, 6, 5, 7};
    for (int gop = 0; gop < 2500; ++gop) {
      for (int k : pyramid) {
        CodedFrame f;
        f.order = OrderKey{(gop / 10) * c.major_step, (gop % 10) * 9 + k - 40};
        if (random() % 4 != 0) f.payload = std::vector<uint8_t>{static_cast<uint8_t>(gop % 7), static_cast<uint8_t>(k)};
        f.shown = random() % 50 != 0;
        if (random() % 100 == 0) f.damage.push_back({decode.size(), "damaged"});
        decode.push_back(std::move(f));
      }
    }
    if (c.drop_one_key) decode[decode.size() / 2].order.reset();
    const Plain expected = plain_timeline(decode);
    const MetadataTimeline t = build_timeline(decode);
    ASSERT_EQ(t.frames.size(), expected.frames.size()) << c.name;
    for (size_t f = 0; f < t.frames.size(); ++f) {
      const TimelineFrame& got = t.frames[f];
      ASSERT_EQ((std::vector<size_t>{got.payload, got.carried ? 1u : 0u, got.decode_index}), expected.frames[f])
          << c.name << ", frame " << f;
    }
    std::vector<size_t> damage_frames;
    for (const TimelineDamage& d : t.damage) damage_frames.push_back(d.frame);
    EXPECT_EQ(damage_frames, expected.damage_frames) << c.name;
  }
}

}  // namespace
