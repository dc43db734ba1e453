// Frames through the presentation window: key order within its depth,
// payloads carried in decoding order, and what happens past its reach.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "media/metadata_timeline.h"
#include "reference_timeline.h"
#include "media/presentation_window.h"

namespace {

using namespace velmora_media;

// Keys, payload bytes (-1: none), shown.
struct In {
  std::optional<int64_t> key;
  int payload = -1;
  bool shown = true;
};

CodedFrame coded(const In& in) {
  CodedFrame f;
  if (in.key) f.order = OrderKey{0, *in.key};
  if (in.payload >= 0) f.payload = std::vector<uint8_t>{static_cast<uint8_t>(in.payload)};
  f.shown = in.shown;
  return f;
}

// What the sink saw: per frame its payload's byte ("-": none), with "c"
// and the payload's own frame for a carried one ("c-": its picture is not
// shown); unshown payloads by byte.
struct Seen : FrameSink {
  std::vector<std::string> frames;
  std::vector<int> unshown;
  std::vector<size_t> numbers;
  void frame(const StreamFrame& f) override {
    numbers.push_back(f.number);
    std::string text = f.payload ? std::to_string(f.payload->bytes[0]) : "-";
    if (f.carried)
      text += "c" + (f.payload->own_frame == kNotShown ? std::string("-") : std::to_string(f.payload->own_frame));
    frames.push_back(text);
  }
  void unshown_payload(const StreamPayload& p) override { unshown.push_back(p.bytes[0]); }
};

TEST(PresentationWindow, OrdersCarriesAndTellsWhatItCannotPlace) {
  struct Case {
    const char* name;
    std::vector<In> decode;
    size_t depth;
    std::vector<std::string> frames;
    size_t late;
    std::vector<int> unshown;
  } cases[] = {
      // I0 P4 B2 B1 B3 P8(payload) B6 B5 B7: the B frames after P8 keep
      // its payload and show before it; they name P8's frame (8) though it
      // comes after them.
      {"B-frames carry the payload of the picture after them",
       {{0, 10}, {4}, {2}, {1}, {3}, {8, 20}, {6}, {5}, {7}},
       4,
       {"10", "10c0", "10c0", "10c0", "10c0", "20c8", "20c8", "20c8", "20"},
       0,
       {}},
      {"a window as deep as the reordering suffices",
       {{0, 10}, {4}, {2}, {1}, {3}, {8, 20}, {6}, {5}, {7}},
       3,
       {"10", "10c0", "10c0", "10c0", "10c0", "20c8", "20c8", "20c8", "20"},
       0,
       {}},
      // Depth 1: key 1 comes after key 2 has gone out; it is shown where
      // it comes (after 2), and counted.
      {"reordering deeper than the window",
       {{0, 10}, {4, 14}, {2, 12}, {1, 11}, {3, 13}},
       1,
       {"10", "12", "11", "13", "14"},
       1,
       {}},
      {"a frame without a key goes out where it comes, after all before it",
       {{5, 1}, {3}, {std::nullopt}, {0}},
       8,
       {"1c1", "1", "1c1", "1c1"},
       0,
       {}},
      {"equal keys keep decoding order",
       {{1, 1}, {1, 2}, {0, 3}, {1, 4}},
       8,
       {"3", "1", "2", "4"},
       0,
       {}},
      // A dropped picture's payload still passes on; one that no shown
      // frame shows is told when the next payload comes.
      {"payloads of pictures that are not shown",
       {{0, 1}, {1, 2, false}, {2}, {3, 4, false}, {4, 5}},
       8,
       {"1", "2c-", "5"},
       0,
       {4}},
      {"frames before any payload have none",
       {{1}, {0}, {2, 7}, {3}},
       8,
       {"-", "-", "7", "7c2"},
       0,
       {}},
  };
  for (const Case& c : cases) {
    Seen seen;
    PresentationWindow window(seen, c.depth);
    for (const In& in : c.decode) window.add(coded(in));
    window.finish();
    EXPECT_EQ(seen.frames, c.frames) << c.name;
    EXPECT_EQ(window.late_frames(), c.late) << c.name;
    EXPECT_EQ(seen.unshown, c.unshown) << c.name;
    for (size_t i = 0; i < seen.numbers.size(); ++i) EXPECT_EQ(seen.numbers[i], i) << c.name;
  }
}

// Within its depth the window gives the order of the whole-stream sort:
// random B-frame pyramids (each group reordered within itself, payloads
// now and then, a dropped picture now and then).
TEST(PresentationWindow, AgreesWithTheWholeStreamOrderWithinItsDepth) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<In> decode;
    int64_t base = 0;
    for (int group = 0; group < 20; ++group) {
      const int size = 1 + static_cast<int>(random() % 8);
      std::vector<int64_t> keys(static_cast<size_t>(size));
      for (int i = 0; i < size; ++i) keys[static_cast<size_t>(i)] = base + i;
      std::shuffle(keys.begin() + 1, keys.end(), random);
      for (int64_t k : keys)
        decode.push_back({k, random() % 3 == 0 ? static_cast<int>(random() % 200) : -1, random() % 17 != 0});
      base += size;
    }
    std::vector<CodedFrame> whole;
    for (const In& in : decode) whole.push_back(coded(in));
    const MetadataTimeline t = build_timeline(std::move(whole));
    std::vector<std::string> expected;
    for (const TimelineFrame& f : t.frames)
      expected.push_back(f.payload == kNoPayload ? "-" : std::to_string(t.payloads[f.payload][0]) + (f.carried ? "c" : ""));
    Seen seen;
    PresentationWindow window(seen, 8);
    for (const In& in : decode) window.add(coded(in));
    window.finish();
    std::vector<std::string> got;
    for (std::string s : seen.frames) got.push_back(s.substr(0, s.find('c') == std::string::npos ? s.size() : s.find('c') + 1));
    EXPECT_EQ(got, expected) << "round " << round;
    EXPECT_EQ(window.late_frames(), 0u);
  }
}

}  // namespace
