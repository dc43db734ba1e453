#include "media/annexb_stream.h"

#include <algorithm>
#include <cstring>

#include "media/parse_error.h"

namespace velmora_media {

namespace {

// Offset of the first 00 00 01 in [from, size), or size when none.
size_t find_start_code(const uint8_t* s, size_t from, size_t size) {
  while (from + 3 <= size) {
    const void* hit = std::memchr(s + from + 2, 0x01, size - from - 2);
    if (hit == nullptr) return size;
    const size_t one = static_cast<size_t>(static_cast<const uint8_t*>(hit) - s);
    if (s[one - 1] == 0 && s[one - 2] == 0) return one - 2;
    from = one - 1;
  }
  return size;
}

}  // namespace

bool AnnexbStream::refill() {
  if (at_end_) return false;
  // What is before the current unit is done with.
  if (unit_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + unit_, size_ - unit_);
    size_ -= unit_;
    buffer_offset_ += unit_;
    searched_ -= unit_;
    unit_ = 0;
  }
  // The buffer grows only while a unit is longer than any before; its
  // bytes are not cleared each time.
  if (buffer_.size() < size_ + read_bytes_) buffer_.resize(size_ + read_bytes_);
  const size_t got = in_.read(buffer_.data() + size_, read_bytes_);
  size_ += got;
  if (got == 0) at_end_ = true;
  return got > 0;
}

bool AnnexbStream::next(NalUnit* nal) {
  cut_ = false;
  for (;;) {
    const size_t size = size_;
    const size_t code = find_start_code(buffer_.data(), std::max(unit_, searched_), size);
    if (code == size && !at_end_) {
      // A start code may begin in the last two bytes; nothing before them
      // needs a second look.
      searched_ = std::max(unit_, size >= 2 ? size - 2 : size_t{0});
      if (!started_) {
        if (buffer_offset_ + size > kFirstStartCodeWithin)
          throw ParseError(at_byte(0), "no start code in the first " +
                                           std::to_string(kFirstStartCodeWithin >> 20) +
                                           " MiB: not an Annex B stream");
        unit_ = searched_;
      } else if (!long_ && size - unit_ > kept_bytes_) {
        long_ = true;
        held_offset_ = buffer_offset_ + unit_;
        held_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(unit_),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(unit_ + kept_bytes_));
        unit_ = searched_;
      } else if (long_) {
        if (buffer_offset_ + size - held_offset_ > kLongestUnit)
          throw ParseError("NAL unit at byte " + std::to_string(held_offset_),
                           "more than " + std::to_string(kLongestUnit >> 20) +
                               " MiB without a start code: not an Annex B stream; stopped here");
        unit_ = searched_;
      }
      refill();
      continue;
    }
    if (!started_) {
      if (code == size) return false;  // the end, and no start code
      started_ = true;
      unit_ = searched_ = code + 3;
      continue;
    }
    // The current unit ends at `code` (the end of the input, when none).
    const size_t begin = unit_;
    size_t end = code;
    while (end > begin && buffer_[end - 1] == 0) --end;
    unit_ = searched_ = std::min(code + 3, size);
    if (long_) {
      long_ = false;
      cut_ = true;
      nal->offset = held_offset_;
      nal->bytes = ByteView(held_);
      return true;
    }
    if (end > begin) {
      if (end - begin > kept_bytes_) {
        end = begin + kept_bytes_;
        cut_ = true;
      }
      nal->offset = buffer_offset_ + begin;
      nal->bytes = ByteView(buffer_.data() + begin, end - begin);
      return true;
    }
    if (code == size) return false;
  }
}

}  // namespace velmora_media
