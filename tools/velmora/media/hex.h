// Hexadecimal text to bytes and back.
#ifndef VELMORA_TOOLS_MEDIA_HEX_H
#define VELMORA_TOOLS_MEDIA_HEX_H

#include <cstdint>
#include <string>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

// Hex digits in either case; blanks and line breaks between bytes are
// ignored, and one leading "0x" is allowed. Throws ParseError naming the
// first character that is not a hex digit (1-based) or an odd digit count.
std::vector<uint8_t> parse_hex(const std::string& text);

// True when `bytes` holds hex digits and white space only (and an
// optional leading "0x"), or begins with whole lines of them.
bool looks_like_hex(ByteView bytes);

// Lower-case digits, no separators.
std::string to_hex(ByteView bytes);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HEX_H
