// The bytes of a JSON text handed to the JSON parser one at a time from an
// InputStream read in bounded chunks, with what an error message needs:
// the line and column of a recent byte, and a bound on how much the parser
// may take without finishing a token (it keeps a whole string or number in
// memory before it hands it on).
#ifndef VELMORA_TOOLS_MEDIA_JSON_BYTE_SOURCE_H
#define VELMORA_TOOLS_MEDIA_JSON_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "media/input_stream.h"

namespace velmora_media {

class JsonByteSource {
 public:
  // Reads `in` `chunk` bytes at a time (at least 1); fails once more than
  // `run_limit` bytes pass without a call to mark().
  JsonByteSource(InputStream& in, size_t chunk, uint64_t run_limit);

  // Bytes handed to the parser so far.
  uint64_t offset() const { return offset_; }
  // The parser finished a token: the run starts again.
  void mark() { mark_ = offset_; }

  // "line L, column C" (1-based, as editors count) of the byte at `offset`,
  // which lies no more than a few lines back from offset().
  std::string line_column(uint64_t offset) const;

  // An input iterator over the bytes, for the parser's iterator input.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Iterator() = default;  // the end
    explicit Iterator(JsonByteSource* source) : source_(source) {}
    char operator*() const { return static_cast<char>(source_->buffer_[source_->at_]); }
    Iterator& operator++() {
      source_->advance();
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_end() == other.at_end(); }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

   private:
    bool at_end() const { return source_ == nullptr || !source_->available(); }
    JsonByteSource* source_ = nullptr;
  };
  Iterator begin() { return Iterator(this); }
  Iterator end() { return Iterator(); }

 private:
  // A byte is buffered (reading the next chunk when needed).
  bool available() {
    if (at_ < size_) return true;
    refill();
    return at_ < size_;
  }
  // Past the current byte: the parser takes every byte through here.
  void advance() {
    if (buffer_[at_] == '\n') new_line();
    ++at_;
    ++offset_;
    if (offset_ - mark_ > run_limit_) run_too_long();
  }
  void new_line();
  [[noreturn]] void run_too_long() const;
  void refill();

  InputStream& in_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, size_ = 0;
  uint64_t offset_ = 0;
  uint64_t run_limit_ = 0, mark_ = 0;
  // Line of the byte at offset(), and where the last lines began (the
  // current one first): an error names a byte at most a token back.
  uint64_t line_ = 1;
  static constexpr size_t kLineStarts = 4;
  uint64_t line_starts_[kLineStarts] = {};
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_JSON_BYTE_SOURCE_H
