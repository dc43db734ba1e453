#include "media/json_byte_source.h"

#include <algorithm>
#include <cstring>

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
    : in_(in), chunk_(std::max<size_t>(chunk, 1)), buffer_(kHistory + chunk_), run_limit_(run_limit) {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

char* JsonByteSource::readable_end() {
  const uint64_t limit_offset = mark_ + run_limit_;  // the first byte past the bound
  const uint64_t window_end = window_offset_ + filled_;
  const uint64_t end = std::min(window_end, limit_offset);
  return buffer_.data() + (end - window_offset_);
}

JsonByteSource::int_type JsonByteSource::underflow() {
  if (offset() - mark_ >= run_limit_) run_too_long();
  if (egptr() < buffer_.data() + filled_) {
    // Held back at the bound, which a token's end has moved since.
    setg(eback(), gptr(), readable_end());
    return traits_type::to_int_type(*gptr());
  }
  // The window moves on: its last bytes stay as history, the line breaks
  // of the rest are counted.
  const size_t keep = std::min(kHistory, filled_);
  const size_t leaving = filled_ - keep;
  const char* first = buffer_.data();
  lines_before_ += static_cast<uint64_t>(std::count(first, first + leaving, '\n'));
  for (size_t i = leaving; i > 0; --i) {
    if (first[i - 1] == '\n') {
      newline_before_ = true;
      last_newline_before_ = window_offset_ + (i - 1);
      break;
    }
  }
  std::memmove(buffer_.data(), buffer_.data() + leaving, keep);
  window_offset_ += leaving;
  const size_t got = in_.read(reinterpret_cast<uint8_t*>(buffer_.data() + keep), chunk_);
  filled_ = keep + got;
  setg(buffer_.data(), buffer_.data() + keep, got == 0 ? buffer_.data() + keep : readable_end());
  if (got == 0) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

void JsonByteSource::run_too_long() const {
  // Where the parser stopped: the first byte past the bound, which it was
  // not given.
  throw ParseError(line_column(offset()), "more than " + size_name(run_limit_) +
                                                   " in one string, number or run of white space");
}

std::string JsonByteSource::line_column(uint64_t offset) const {
  // Line breaks in the window before `offset`; bytes before the window and
  // after its history belong to one token, which has none.
  const size_t in_window =
      offset > window_offset_ ? static_cast<size_t>(std::min<uint64_t>(offset - window_offset_, filled_)) : 0;
  const char* first = buffer_.data();
  uint64_t line = lines_before_ + 1 + static_cast<uint64_t>(std::count(first, first + in_window, '\n'));
  bool newline = newline_before_;
  uint64_t last_newline = last_newline_before_;
  for (size_t i = in_window; i > 0; --i) {
    if (first[i - 1] == '\n') {
      newline = true;
      last_newline = window_offset_ + (i - 1);
      break;
    }
  }
  const uint64_t line_start = newline ? std::min(last_newline + 1, offset) : 0;
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

}  // namespace velmora_media
