// Text that must be valid UTF-8 (XML: CLF files, SVG charts) from text that
// may not be (a file name is any bytes but '/' and NUL).
#ifndef VELMORA_TOOLS_SUPPORT_UTF8_TEXT_H
#define VELMORA_TOOLS_SUPPORT_UTF8_TEXT_H

#include <string>

namespace velmora_cli {

// `text` with every byte that does not begin a well-formed UTF-8 sequence
// (stray continuation bytes, overlong forms, surrogates, code points above
// U+10FFFF, cut sequences) replaced by U+FFFD; valid text comes back as it
// was.
std::string with_valid_utf8(const std::string& text);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_UTF8_TEXT_H
