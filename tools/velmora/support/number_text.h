// Numbers in messages and captions, as a user would type them.
#ifndef VELMORA_TOOLS_SUPPORT_NUMBER_TEXT_H
#define VELMORA_TOOLS_SUPPORT_NUMBER_TEXT_H

#include <cstdio>
#include <cstring>
#include <string>

namespace velmora_cli {

// The shortest of plain and exponent forms, six significant digits ("%g"):
// 400, 0.05, 1e+30.
inline std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A fixed number of decimals ("%.*f"): 49.1, 0.35.
inline std::string fixed_text(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// "1 payload", "3 payloads": a count with its noun in the right number.
inline std::string counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "an HEVC Annex B stream", "a matroska,webm container": a description of
// an input kind with its article (initialisms read with a vowel sound).
inline std::string with_article(const std::string& description) {
  for (const char* vowel_sound : {"HEVC", "HDR", "AV1"})
    if (description.compare(0, std::strlen(vowel_sound), vowel_sound) == 0) return "an " + description;
  return "a " + description;
}

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_NUMBER_TEXT_H
