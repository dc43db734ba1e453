// The input's payloads decoded by the library, and the scenes they form.
#ifndef VELMORA_TOOLS_COMMANDS_DECODED_FRAMES_H
#define VELMORA_TOOLS_COMMANDS_DECODED_FRAMES_H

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

// The decoded payloads, parallel to the timeline's. A payload equal to the
// one before it (the frames of a scene) shares its record: memory grows
// with the changes of metadata, not with the frames.
class DecodedPayloads {
 public:
  const DecodedPayload& operator[](size_t payload) const { return records_[record_of_[payload]]; }
  size_t size() const { return record_of_.size(); }
  void add(const DecodedPayload& p) {
    record_of_.push_back(static_cast<uint32_t>(records_.size()));
    records_.push_back(p);
  }
  void add_repeat() { record_of_.push_back(record_of_.back()); }

 private:
  std::vector<DecodedPayload> records_;
  std::vector<uint32_t> record_of_;
};

struct DecodedInput {
  velmora_media::MetadataInput input;
  DecodedPayloads payloads;  // parallel to input.timeline.payloads
  // Per frame in presentation order: its scene, counted from 0. Runs of
  // frames with identical metadata form a scene (JSON inputs keep their
  // SceneId); frames without metadata form their own runs.
  std::vector<uint32_t> scene_of_frame;
  uint32_t scene_count = 0;
  // For each payload, the first frame in presentation order that carries it
  // itself (or, failing that, shows it).
  std::vector<size_t> frame_of_payload;
};

DecodedInput decode_input(velmora_media::MetadataInput input);

// One payload decoded as the library's entry decodes it.
DecodedPayload decode_payload(const std::vector<uint8_t>& bytes);

// "frame 12", for messages.
std::string frame_label(size_t frame);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_DECODED_FRAMES_H
