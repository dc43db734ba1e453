// Errors from reading malformed input: what went wrong and where.
#ifndef VELMORA_TOOLS_MEDIA_PARSE_ERROR_H
#define VELMORA_TOOLS_MEDIA_PARSE_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora_media {

// A parser found input it cannot read. `position` says where, in the terms
// of the input ("byte 2785", "NAL unit at byte 108, SEI message 2",
// "line 3, column 7"); readers that know the file name prefix it.
class ParseError : public std::runtime_error {
 public:
  ParseError(std::string position, const std::string& message)
      : std::runtime_error(position.empty() ? message : position + ": " + message),
        position_(std::move(position)),
        message_(message) {}

  const std::string& position() const { return position_; }
  const std::string& message() const { return message_; }

 private:
  std::string position_;
  std::string message_;
};

// "byte N" for a file offset.
inline std::string at_byte(uint64_t offset) { return "byte " + std::to_string(offset); }

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_PARSE_ERROR_H
