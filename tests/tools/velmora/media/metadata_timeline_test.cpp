// Presentation order and the carrying of payloads in decoding order.
#include <gtest/gtest.h>

#include "media/metadata_timeline.h"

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

}  // namespace
