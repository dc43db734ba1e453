/*
 * Turns a loaded metadata input into scenes and records decoded on demand. decode_input first
 * moves the input into its final place, because DecodedPayloads keeps a pointer to the store
 * inside it, then decodes for the statuses and walks the frames twice: once to find a frame for
 * each payload, once to find where scenes begin.
 */
#include "host/decoded_frames.h"

#include <cstring>

#include "velmora/metadata.h"
#include "support/number_text.h"

namespace velmora_cli {

using velmora_media::kNoPayload;

DecodedInput decode_input(velmora_media::MetadataInput input) {
  DecodedInput d;
  d.input = std::move(input);
  const auto& timeline = d.input.timeline;
  d.payloads.decode(timeline.payloads);

  d.frame_of_payload.assign(timeline.payloads.size());
  for (size_t f = 0; f < timeline.frames.size(); ++f) {
    const auto& frame = timeline.frames[f];
    if (frame.payload == kNoPayload) continue;
    const size_t first = d.frame_of_payload[frame.payload];
    // A frame that merely shows the payload holds the place until the first one that carries it;
    // later carriers change nothing.
    if (first == kNoPayload || (!frame.carried && timeline.frames[first].carried)) d.frame_of_payload.set(frame.payload, f);
  }

  for (size_t f = 0; f < timeline.frames.size(); ++f) {
    bool same = false;
    if (f > 0) {
      if (d.input.info.from_json) {
        same = d.input.json_scene_ids[f] == d.input.json_scene_ids[f - 1];
      } else {
        const size_t a = timeline.frames[f - 1].payload, b = timeline.frames[f].payload;
        // Two neighbours without metadata have equal indices and so stay in one scene; equal bytes
        // under different indices do too.
        same = a == b || (a != kNoPayload && b != kNoPayload && timeline.payloads[a] == timeline.payloads[b]);
      }
    }
    if (f > 0 && !same) ++d.scene_count;
    if (f == 0 || !same) d.scene_of_frame.start_scene(f);
  }
  // The loop counts changes only, so the first scene is added here: payloads A A B give 1 + 1 = 2,
  // no frames give 0.
  if (!timeline.frames.empty()) ++d.scene_count;
  return d;
}

void DecodedPayloads::decode(const velmora_media::PayloadStore& store) {
  store_ = &store;
  statuses_.clear();
  kept_.clear();
  kept_.reserve(kKeptRecords);  // never moved: references into it stay good
  next_kept_ = 0;
  for (size_t r = 0; r < store.run_count(); ++r) {
    const DecodedPayload p = decode_payload(store.run(r));
    statuses_.push_back({p.status, p.too_long});
  }
}

const DecodedPayload& DecodedPayloads::operator[](size_t payload) const {
  const size_t run = store_->run_of(payload);
  for (const Kept& k : kept_)
    if (k.run == run) return k.payload;
  if (kept_.size() < kKeptRecords) {
    kept_.emplace_back();
    next_kept_ = kept_.size() - 1;
  }
  Kept& k = kept_[next_kept_];
  // Slots are refilled in turn, so asking again for a kept record does not lengthen its stay.
  next_kept_ = (next_kept_ + 1) % kKeptRecords;
  k.run = run;
  k.payload = decode_payload(store_->run(run));
  return k.payload;
}

DecodedPayload decode_payload(const std::vector<uint8_t>& bytes) {
  DecodedPayload p;
  std::memset(&p.record, 0, sizeof p.record);
  p.too_long = bytes.size() > 65535;
  // Without the cap the cast would wrap: 70000 bytes would become 4464.
  const auto length = static_cast<unsigned short>(p.too_long ? 65535 : bytes.size());
  p.status = decode_user_data_registered_itu_t_t35(bytes.data(), length, &p.record);
  return p;
}

std::string frame_label(size_t frame) { return "frame " + std::to_string(frame); }

std::string no_such_frame(const std::string& name, size_t frame, size_t frames) {
  return name + ": no " + frame_label(frame) + " (" + counted(frames, "frame", "frames") + ")";
}

}  // namespace velmora_cli
