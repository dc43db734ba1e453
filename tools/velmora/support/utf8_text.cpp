/*
 * Copies text one well-formed UTF-8 sequence at a time and substitutes a replacement character
 * where none begins.
 */
#include "support/utf8_text.h"

#include <cstdint>

namespace velmora_cli {

namespace {

// The length of the well-formed sequence at `at` (Unicode's table of
// well-formed byte sequences), or 0.
size_t sequence_length(const std::string& s, size_t at) {
  // Past the end this yields 0, which is no continuation byte, so a cut sequence fails the range
  // tests without a length check.
  const auto byte = [&s](size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : uint8_t{0}; };
  const uint8_t b0 = byte(at);
  auto within = [](uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; };
  if (b0 < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (within(b0, 0xC2, 0xDF)) return within(byte(at + 1), 0x80, 0xBF) ? 2 : 0;
  if (within(b0, 0xE0, 0xEF)) {
    // After 0xE0 a low second byte would be overlong; after 0xED a high one would be a surrogate.
    const uint8_t low = b0 == 0xE0 ? 0xA0 : 0x80, high = b0 == 0xED ? 0x9F : 0xBF;
    return within(byte(at + 1), low, high) && within(byte(at + 2), 0x80, 0xBF) ? 3 : 0;
  }
  if (within(b0, 0xF0, 0xF4)) {
    const uint8_t low = b0 == 0xF0 ? 0x90 : 0x80, high = b0 == 0xF4 ? 0x8F : 0xBF;
    return within(byte(at + 1), low, high) && within(byte(at + 2), 0x80, 0xBF) && within(byte(at + 3), 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

}  // namespace

std::string with_valid_utf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = sequence_length(text, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Advances one byte only, so a valid character right after a bad byte survives. A final E2
      // 82 gives two replacements.
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

}  // namespace velmora_cli
