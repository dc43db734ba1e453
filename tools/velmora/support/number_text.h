// Numbers in messages and captions, as a user would type them.
#ifndef VELMORA_TOOLS_SUPPORT_NUMBER_TEXT_H
#define VELMORA_TOOLS_SUPPORT_NUMBER_TEXT_H

#include <cstdio>
#include <string>

namespace velmora_cli {

// The shortest of plain and exponent forms, six significant digits ("%g"):
// 400, 0.05, 1e+30.
inline std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_NUMBER_TEXT_H
