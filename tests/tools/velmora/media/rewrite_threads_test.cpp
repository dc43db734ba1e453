// The threads of the rewriters: metadata entries read ahead of the frames
// that ask for them, and the copy that runs beside the read. Run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/byte_edits.h"
#include "media/metadata_entries.h"
#include "media/metadata_input.h"
#include "tools/tool_fixtures.h"

namespace {

using namespace velmora_media;
using velmora_test::stream_path;

TEST(RewriteThreads, EntriesComeInOrderAsFarAsAsked) {
  const MetadataInput whole = read_metadata_input(stream_path("regular_metadata.json"), InputKind::automatic);
  MetadataEntries entries(stream_path("regular_metadata.json"));
  // Asked a few frames out of order, as a stream's B-frames are numbered.
  for (size_t base = 0; base + 8 <= 256; base += 8) {
    for (size_t i : {base + 4, base + 2, base, base + 1, base + 3, base + 6, base + 5, base + 7}) {
      const MetadataEntries::Entry* e = entries.at(i);
      ASSERT_NE(e, nullptr) << i;
      EXPECT_EQ(e->payload, whole.timeline.payloads[whole.timeline.frames[i].payload]) << i;
    }
    entries.forget_below(base + 8);
  }
  EXPECT_EQ(entries.at(259), nullptr);
  ASSERT_NE(entries.last(), nullptr);
  EXPECT_EQ(entries.last()->payload, whole.timeline.payloads[whole.timeline.frames[258].payload]);
  EXPECT_EQ(entries.count(), 259u);
}

TEST(RewriteThreads, EntriesReportTheReadersFailureAndStopWhenLetGo) {
  velmora_test::ScratchDir dir;
  const std::string cut = (dir.path() / "cut.json").string();
  const std::string text = velmora_test::read_file(stream_path("regular_metadata.json"));
  std::ofstream(cut) << text.substr(0, text.size() / 2);
  MetadataEntries failing(cut);
  EXPECT_THROW(
      {
        for (size_t i = 0;; ++i) {
          if (failing.at(i) == nullptr) break;
          failing.forget_below(i);
        }
      },
      InputError);
  // Let go before anything is asked: the reader stops.
  { MetadataEntries unused(stream_path("regular_metadata.json")); }
  // Far ahead of what is kept: entries below are skipped, not held.
  MetadataEntries skipping(stream_path("regular_metadata.json"));
  skipping.forget_below(200);
  EXPECT_NE(skipping.at(250), nullptr);
}

TEST(RewriteThreads, TheThreadedCopyMatchesTheDirectOneAndPassesOnFailures) {
  std::vector<uint8_t> source(3 << 20);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  std::vector<ByteEdit> edits;
  for (uint64_t at = 5; at + 10 < source.size(); at += 977) edits.push_back({at, at % 3, {uint8_t(at), 0x00, 0x01}});
  auto reader = [&source](size_t* at) {
    return [&source, at](uint8_t* out, size_t n) {
      const size_t take = std::min(n, source.size() - *at);
      std::copy(source.begin() + static_cast<std::ptrdiff_t>(*at),
                source.begin() + static_cast<std::ptrdiff_t>(*at + take), out);
      *at += take;
      return take;
    };
  };
  size_t direct_at = 0, threaded_at = 0;
  std::vector<uint8_t> direct, threaded;
  EditedCopy copy(reader(&direct_at), [&direct](const uint8_t* b, size_t n) { direct.insert(direct.end(), b, b + n); });
  for (const ByteEdit& e : edits) copy.apply(e);
  copy.finish();
  EditedCopyThread thread(reader(&threaded_at),
                          [&threaded](const uint8_t* b, size_t n) { threaded.insert(threaded.end(), b, b + n); });
  for (const ByteEdit& e : edits) thread.apply(e);
  thread.finish();
  EXPECT_EQ(threaded, direct);

  // A write that fails comes back from the caller's side.
  size_t failing_at = 0;
  EditedCopyThread failing(reader(&failing_at), [](const uint8_t*, size_t) { throw std::runtime_error("disk full"); });
  EXPECT_THROW(
      {
        for (const ByteEdit& e : edits) failing.apply(e);
        failing.finish();
      },
      std::runtime_error);
  // Given up half way: the thread stops.
  size_t dropped_at = 0;
  std::vector<uint8_t> dropped;
  {
    EditedCopyThread abandoned(reader(&dropped_at),
                               [&dropped](const uint8_t* b, size_t n) { dropped.insert(dropped.end(), b, b + n); });
    for (size_t i = 0; i < edits.size() / 2; ++i) abandoned.apply(edits[i]);
  }
}

}  // namespace
