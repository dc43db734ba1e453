// The input's payloads decoded by the library, and the scenes they form.
#ifndef VELMORA_TOOLS_HOST_DECODED_FRAMES_H
#define VELMORA_TOOLS_HOST_DECODED_FRAMES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/metadata_input.h"
#include "velmora/parsed_metadata.h"

namespace velmora_cli {

struct DecodedPayload {
  // Zero-filled, then decoded into, as the library's entry does.
  HDR10PlusParsedMetaData record;
  // The decoder's status: 0, or -22 for a payload that ends early.
  int32_t status = 0;
  // The payload is longer than the decoder's 16-bit length can say; only
  // its first 65535 bytes were decoded.
  bool too_long = false;
};

// The decoded payloads, parallel to the timeline's. Equal payloads in a
// row (the frames of a scene) are one run of the store and share one
// record. Each run's status is kept; its record (1.7 kB) is decoded again
// when asked for and kept among the last few asked, so that memory does
// not grow with the changes of metadata either. A reference stays good
// until kKeptRecords other runs have been asked for.
class DecodedPayloads {
 public:
  static constexpr size_t kKeptRecords = 16;
  const DecodedPayload& operator[](size_t payload) const;
  size_t size() const { return store_ != nullptr ? store_->size() : 0; }
  // Decodes each run of `store` once for its status; `store` must outlive
  // this and stay where it is.
  void decode(const velmora_media::PayloadStore& store);

 private:
  struct Status {
    int32_t status = 0;
    bool too_long = false;
  };
  struct Kept {
    size_t run = static_cast<size_t>(-1);
    DecodedPayload payload;
  };
  const velmora_media::PayloadStore* store_ = nullptr;
  std::vector<Status> statuses_;  // per run
  mutable std::vector<Kept> kept_;
  mutable size_t next_kept_ = 0;
};

// Per frame, the scene it belongs to; held as the first frame of each
// scene, as scenes are runs of frames.
class SceneIndex {
 public:
  uint32_t operator[](size_t frame) const {
    return static_cast<uint32_t>(std::upper_bound(starts_.begin(), starts_.end(), frame) - starts_.begin()) - 1;
  }
  void start_scene(size_t frame) { starts_.push_back(frame); }

 private:
  std::vector<size_t> starts_;
};

// Per payload, a frame number in 32 bits (kNoPayload for none).
class FrameOfPayload {
 public:
  size_t operator[](size_t payload) const { return frames_[payload]; }
  void assign(size_t count) { frames_.assign(count, velmora_media::PayloadIndex()); }
  void set(size_t payload, size_t frame) { frames_[payload] = frame; }

 private:
  std::vector<velmora_media::PayloadIndex> frames_;
};

struct DecodedInput {
  velmora_media::MetadataInput input;
  DecodedPayloads payloads;  // parallel to input.timeline.payloads
  // Per frame in presentation order: its scene, counted from 0. Runs of
  // frames with identical metadata form a scene (JSON inputs keep their
  // SceneId); frames without metadata form their own runs.
  SceneIndex scene_of_frame;
  uint32_t scene_count = 0;
  // For each payload, the first frame in presentation order that carries it
  // itself (or, failing that, shows it).
  FrameOfPayload frame_of_payload;

  DecodedInput() = default;
  // The payloads' records are read from the input's store in place.
  DecodedInput(DecodedInput&& o) noexcept
      : input(std::move(o.input)), scene_of_frame(std::move(o.scene_of_frame)), scene_count(o.scene_count),
        frame_of_payload(std::move(o.frame_of_payload)) {
    payloads.decode(input.timeline.payloads);
  }
  DecodedInput(const DecodedInput&) = delete;
  DecodedInput& operator=(const DecodedInput&) = delete;
};

DecodedInput decode_input(velmora_media::MetadataInput input);

// The index of window 0's distribution entry at `percentage`, or -1.
inline int distribution_entry(const HDR10PlusParsedMetaData& m, uint8_t percentage) {
  for (int i = 0; i < m.num_distribution_maxrgb_percentiles[0] && i < 15; ++i)
    if (m.distribution_maxrgb_percentages[0][i] == percentage) return i;
  return -1;
}

// One payload decoded as the library's entry decodes it.
DecodedPayload decode_payload(const std::vector<uint8_t>& bytes);

// "frame 12", for messages.
std::string frame_label(size_t frame);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_DECODED_FRAMES_H
