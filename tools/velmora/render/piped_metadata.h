// Standard input read once for two uses: its HDR10+ metadata, by the
// tool's own reader on a thread of its own, and every byte passed on to a
// picture decoder behind it. The reader runs ahead of the decoder, as far
// as its presentation window needs, so that a frame's metadata is known by
// the time its picture is decoded; what lies between the two is held in
// memory (up to kHeldBytes).
#ifndef VELMORA_TOOLS_RENDER_PIPED_METADATA_H
#define VELMORA_TOOLS_RENDER_PIPED_METADATA_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velmora/parsed_metadata.h"

namespace velmora_cli {

class PipedMetadata {
 public:
  // What may lie between the reader and the decoder: far more than the
  // window's 64 frames of any real stream take.
  static constexpr size_t kHeldBytes = size_t{256} << 20;

  // Starts reading standard input.
  PipedMetadata();
  // Stops the reader (at its next bytes) and waits for it.
  ~PipedMetadata();
  PipedMetadata(const PipedMetadata&) = delete;
  PipedMetadata& operator=(const PipedMetadata&) = delete;

  // The decoder's bytes: up to `count` into `into`, 0 at the end. Throws
  // CommandError when the reader failed (the input is no stream it reads,
  // a read failed).
  size_t read(uint8_t* into, size_t count);

  // The record frame `frame` (presentation order) carries, once the reader
  // has handed it on; nullopt for a frame without metadata, one whose
  // payload does not decode, and one past the end. Frames before `frame`
  // are forgotten. Throws CommandError when the reader failed, or when it
  // waits for the decoder while the decoder waits for it (the frame's
  // metadata lies further than kHeldBytes beyond its picture).
  std::optional<HDR10PlusParsedMetaData> record_of(size_t frame);

 private:
  struct Sink;
  void run();
  void take(const uint8_t* bytes, size_t count);  // the reader's tap

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> held_;  // bytes for the decoder, in order
  size_t held_bytes_ = 0, front_used_ = 0;
  bool reader_waits_ = false;  // for the decoder to take bytes
  bool done_ = false;          // the reader has ended
  bool stopping_ = false;      // the decoder's side has ended
  std::string failure_;        // why the reader ended early
  size_t handed_ = 0;          // frames handed on so far
  std::map<size_t, std::optional<HDR10PlusParsedMetaData>> records_;
  std::thread reader_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_PIPED_METADATA_H
