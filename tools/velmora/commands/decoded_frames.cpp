/*
 * Decodes an input's payloads and links them to frames and scenes. decode_input() takes over the
 * input, sends the first payload of each run through decode_payload() and lets the repeats share
 * its record. It then walks the frames twice, once to find a frame for each payload and once to
 * number the scenes.
 */
#include "commands/decoded_frames.h"

#include <cstring>

#include "velmora/metadata.h"

namespace velmora_cli {

using velmora_media::kNoPayload;

DecodedInput decode_input(velmora_media::MetadataInput input) {
  DecodedInput d;
  d.input = std::move(input);
  const auto& timeline = d.input.timeline;
  for (size_t i = 0; i < timeline.payloads.size(); ++i) {
    if (i > 0 && timeline.payloads.same_run(i, i - 1))
      d.payloads.add_repeat();
    else
      d.payloads.add(decode_payload(timeline.payloads[i]));
  }

  d.frame_of_payload.assign(timeline.payloads.size(), kNoPayload);
  for (size_t f = 0; f < timeline.frames.size(); ++f) {
    const auto& frame = timeline.frames[f];
    if (frame.payload == kNoPayload) continue;
    size_t& first = d.frame_of_payload[frame.payload];
    // A frame that carries the payload itself replaces an earlier one that does not: carried frame
    // 3, then own frame 5, gives 5.
    if (first == kNoPayload || (!frame.carried && timeline.frames[first].carried)) first = f;
  }

  d.scene_of_frame.resize(timeline.frames.size());
  for (size_t f = 0; f < timeline.frames.size(); ++f) {
    bool same = false;
    if (f > 0) {
      if (d.input.from_json) {
        same = d.input.json_scene_ids[f] == d.input.json_scene_ids[f - 1];
      } else {
        const size_t a = timeline.frames[f - 1].payload, b = timeline.frames[f].payload;
        same = a == b || (a != kNoPayload && b != kNoPayload && timeline.payloads[a] == timeline.payloads[b]);
      }
    }
    // Until the loop ends this holds the current scene's index, not the count: payloads A, A, B,
    // none give scenes 0, 0, 1, 2 and a final count of 3.
    if (f > 0 && !same) ++d.scene_count;
    d.scene_of_frame[f] = d.scene_count;
  }
  if (!timeline.frames.empty()) ++d.scene_count;
  return d;
}

DecodedPayload decode_payload(const std::vector<uint8_t>& bytes) {
  DecodedPayload p;
  std::memset(&p.record, 0, sizeof p.record);
  // Without the limit, the 16-bit cast would turn 70000 bytes into 4464.
  p.too_long = bytes.size() > 65535;
  const auto length = static_cast<unsigned short>(p.too_long ? 65535 : bytes.size());
  p.status = decode_user_data_registered_itu_t_t35(bytes.data(), length, &p.record);
  return p;
}

std::string frame_label(size_t frame) { return "frame " + std::to_string(frame); }

}  // namespace velmora_cli
