// A digest of what each frame of a stream carries (its number and its
// HDR10+ payload, or none), summed over the frames in any order: a rewrite
// adds frames as it numbers them and a read-back in presentation order,
// and the two compare without either keeping the frames.
#ifndef VELMORA_TOOLS_MEDIA_FRAME_DIGEST_H
#define VELMORA_TOOLS_MEDIA_FRAME_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora_media {

class FrameDigest {
 public:
  void add(size_t frame, const std::vector<uint8_t>* payload) {
    // The frame number, the payload's length and its bytes, eight at a
    // time, each step through a finalizer that spreads every bit, so that
    // the sum tells frames apart.
    uint64_t h = mix(0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(frame));
    h = mix(h ^ (payload != nullptr ? payload->size() + 1 : 0));
    if (payload != nullptr) {
      const uint8_t* bytes = payload->data();
      const size_t n = payload->size();
      size_t i = 0;
      // Words in the machine's order: both sides of a comparison run here.
      for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        h = mix(h ^ word);
      }
      uint64_t tail = 0;
      for (size_t j = i; j < n; ++j) tail |= uint64_t{bytes[j]} << (8 * (j - i));
      h = mix(h ^ tail);
    }
    sum_ += h;
    ++frames_;
  }
  bool operator==(const FrameDigest& o) const { return sum_ == o.sum_ && frames_ == o.frames_; }
  size_t frames() const { return frames_; }

 private:
  static uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
  }

  uint64_t sum_ = 0;
  size_t frames_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_FRAME_DIGEST_H
