// Placing a value's JSON dump inside a document written piece by piece.
#ifndef VELMORA_TOOLS_MEDIA_INDENTED_TEXT_H
#define VELMORA_TOOLS_MEDIA_INDENTED_TEXT_H

#include <string>

namespace velmora_media {

// `text` with every line after the first indented by `spaces` more: a
// value dumped alone, placed where the whole document's dump puts it.
inline std::string indented(const std::string& text, size_t spaces) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out.append(spaces, ' ');
  }
  return out;
}

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_INDENTED_TEXT_H
