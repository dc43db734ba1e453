/*
 * Converts between hex text and bytes, and judges whether given bytes look like such text. The
 * parser and the judging function share the prefix skipping and character tests, so they accept
 * the same alphabet. The latter ignores how digits pair up, so text it accepts, such as "abc", can
 * still make the parser throw.
 */
#include "media/hex.h"

#include "media/parse_error.h"

namespace velmora_media {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns the index after leading white space and one 0x or 0X: 3 for " 0x4f". The length test
// keeps both prefix reads inside the text.
size_t skip_prefix(const char* text, size_t size) {
  size_t at = 0;
  while (at < size && is_space(text[at])) ++at;
  if (size - at >= 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) at += 2;
  return at;
}

}  // namespace

std::vector<uint8_t> parse_hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  // The first digit of an unfinished byte, or -1 between bytes: "4f" holds 4, then pushes 4 * 16 +
  // 15 = 79.
  int high = -1;
  for (size_t i = skip_prefix(text.data(), text.size()); i < text.size(); ++i) {
    const char c = text[i];
    if (is_space(c)) {
      if (high >= 0) throw ParseError("character " + std::to_string(i + 1), "a byte is split by white space");
      continue;
    }
    const int value = digit_value(c);
    if (value < 0) {
      const std::string shown = c >= 0x20 && c < 0x7F ? std::string("'") + c + "'" : "a control byte";
      throw ParseError("character " + std::to_string(i + 1), shown + " is not a hex digit");
    }
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  if (high >= 0) throw ParseError("", "odd number of hex digits");
  // Reached for empty text, white space alone or a bare 0x.
  if (bytes.empty()) throw ParseError("", "no hex digits");
  return bytes;
}

bool looks_like_hex(ByteView bytes) {
  const char* text = reinterpret_cast<const char*>(bytes.data);
  size_t digits = 0;
  bool whole_line = false;  // a line of digits ended
  for (size_t i = skip_prefix(text, bytes.size); i < bytes.size; ++i) {
    if (digit_value(text[i]) >= 0) {
      ++digits;
    } else if (text[i] == '\n' && digits > 0) {
      // Blank lines before the first digit do not count as whole lines.
      whole_line = true;
    } else if (!is_space(text[i])) {
      // After whole lines of hex, a damaged line is the hex reader's to
      // name, by its number.
      return whole_line;
    }
  }
  return digits > 0;
}

std::string to_hex(ByteView bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size);
  for (size_t i = 0; i < bytes.size; ++i) {
    // High half first, the order parse_hex reads.
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

}  // namespace velmora_media
