/*
 * Parses whole numbers and inclusive frame ranges from command-line text.
 */
#include "support/frame_range.h"

#include <cctype>

namespace velmora_cli {

bool parse_whole_number(const std::string& text, size_t* value) {
  // Nineteen digits stay below 10^19, so a 64-bit size_t cannot overflow.
  if (text.empty() || text.size() > 19) return false;
  size_t v = 0;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  *value = v;
  return true;
}

FrameRange parse_frame_range(const std::string& option, const std::string& text) {
  // Splitting at the first dash leaves "-2" of "1--2", which fails as not all digits.
  const size_t dash = text.find('-');
  FrameRange r;
  if (dash == std::string::npos || !parse_whole_number(text.substr(0, dash), &r.first) ||
      !parse_whole_number(text.substr(dash + 1), &r.last) || r.last < r.first)
    throw UsageError(option + " \"" + text + "\": A-B, the first and the last frame, from 0");
  return r;
}

}  // namespace velmora_cli
