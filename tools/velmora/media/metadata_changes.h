// What `inject` and `remove` change in a video stream, and what they found
// in it.
#ifndef VELMORA_TOOLS_MEDIA_METADATA_CHANGES_H
#define VELMORA_TOOLS_MEDIA_METADATA_CHANGES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/hdr10_static.h"

namespace velmora_media {

struct MetadataChanges {
  // The HDR10+ payload (T.35 from the country code on) for shown frame
  // `number` (presentation order), or null for none; asked once for each
  // frame, in presentation order. Unset: none anywhere (remove).
  std::function<const std::vector<uint8_t>*(size_t number)> payload_for;
  // Frames below this number are left without a payload on purpose: each
  // must come before any frame that carries one in decoding order, or it
  // would show that one's (CarriedPayloadError).
  size_t frames_without = 0;
  // Written into every random access point (an HEVC IRAP access unit, an
  // AV1 temporal unit with a sequence header) in place of any the stream
  // holds there.
  std::optional<MasteringDisplay> mastering_display;
  std::optional<ContentLight> content_light;
};

// What a rewrite found and did.
struct RewriteReport {
  size_t frames = 0;              // shown frames
  size_t units = 0;               // coded units read (access units, temporal units, packets)
  size_t removed = 0;             // HDR10+ messages taken out
  size_t inserted = 0;            // HDR10+ messages written
  bool mastering_display = false;  // the input states one (in band or in the container)
  bool content_light = false;
  // A container's tracks that the output's format cannot hold ("track 2
  // (pcm_s24le)"), which were left out.
  std::vector<std::string> left_out_tracks;
};

// A frame left without a payload would show an earlier one's, as decoders
// keep the last they saw: the stream decodes a later frame, which carries
// one, before it.
class CarriedPayloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_METADATA_CHANGES_H
