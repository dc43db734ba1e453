// Splits an Annex B byte stream into NAL units as it is read, with a
// buffer of bounded size: the same units split_annexb() finds, one at a
// time.
#ifndef VELMORA_TOOLS_MEDIA_ANNEXB_STREAM_H
#define VELMORA_TOOLS_MEDIA_ANNEXB_STREAM_H

#include <cstdint>
#include <vector>

#include "media/annexb.h"
#include "media/input_stream.h"

namespace velmora_media {

class AnnexbStream {
 public:
  // A NAL unit keeps at most this many bytes: headers and SEI messages
  // fit many times over; of a larger unit (a slice of a large picture)
  // only the start is kept and the rest is skipped.
  static constexpr size_t kKeptUnitBytes = size_t{1} << 20;
  // A stream with no start code in its first bytes is not Annex B.
  static constexpr size_t kFirstStartCodeWithin = size_t{1} << 20;
  // Nor is one with a unit this long: the largest pictures take a fraction
  // of it. Random bytes (a device, a wrong --kind) stop here.
  static constexpr uint64_t kLongestUnit = uint64_t{64} << 20;

  static constexpr size_t kReadBytes = size_t{1} << 20;

  // `read_bytes` and `kept_bytes` are for tests: small values reach the
  // buffer's edges with small streams.
  explicit AnnexbStream(InputStream& in, size_t read_bytes = kReadBytes, size_t kept_bytes = kKeptUnitBytes)
      : in_(in), read_bytes_(read_bytes), kept_bytes_(kept_bytes) {}

  // The next NAL unit, its bytes valid until the next call; false at the
  // end. Throws ParseError when no start code comes early enough.
  bool next(NalUnit* nal);
  // The unit next() returned last was longer than the bytes kept.
  bool cut() const { return cut_; }

 private:
  // Reads more; false at the end of the input.
  bool refill();

  InputStream& in_;
  size_t read_bytes_;
  size_t kept_bytes_;
  std::vector<uint8_t> buffer_;  // bytes [0, size_) are the stream's
  size_t size_ = 0;
  uint64_t buffer_offset_ = 0;  // stream offset of buffer_[0]
  size_t unit_ = 0;             // the current unit's first byte in buffer_
  size_t searched_ = 0;         // no start code begins in [unit_, searched_)
  bool started_ = false;        // the first start code is behind
  bool at_end_ = false;
  bool cut_ = false;
  // The start of a unit longer than kKeptUnitBytes, while its rest is
  // skipped.
  bool long_ = false;
  std::vector<uint8_t> held_;
  uint64_t held_offset_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_ANNEXB_STREAM_H
