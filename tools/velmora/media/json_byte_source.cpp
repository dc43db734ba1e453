#include "media/json_byte_source.h"

#include <algorithm>

#include "media/parse_error.h"

namespace velmora_media {

namespace {

std::string size_name(uint64_t bytes) {
  if (bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (uint64_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

JsonByteSource::JsonByteSource(InputStream& in, size_t chunk, uint64_t run_limit)
    : in_(in), buffer_(std::max<size_t>(chunk, 1)), run_limit_(run_limit) {}

void JsonByteSource::refill() {
  at_ = 0;
  size_ = in_.read(buffer_.data(), buffer_.size());
}

void JsonByteSource::new_line() {
  ++line_;
  std::copy_backward(line_starts_, line_starts_ + kLineStarts - 1, line_starts_ + kLineStarts);
  line_starts_[0] = offset_ + 1;
}

void JsonByteSource::run_too_long() const {
  throw ParseError(line_column(offset_), "more than " + size_name(run_limit_) +
                                             " in one string, number or run of white space");
}

std::string JsonByteSource::line_column(uint64_t offset) const {
  size_t back = 0;
  while (back + 1 < kLineStarts && back + 1 < line_ && line_starts_[back] > offset) ++back;
  const uint64_t start = std::min(line_starts_[back], offset);
  return "line " + std::to_string(line_ - back) + ", column " + std::to_string(offset - start + 1);
}

}  // namespace velmora_media
