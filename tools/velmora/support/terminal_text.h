// Text on its way to a terminal: a file name is any bytes but '/' and NUL,
// and one holding an escape sequence, a backspace or a carriage return
// would act on the terminal when a message echoes it (move the cursor,
// hide what came before, retitle the window) instead of being read.
#ifndef VELMORA_TOOLS_SUPPORT_TERMINAL_TEXT_H
#define VELMORA_TOOLS_SUPPORT_TERMINAL_TEXT_H

#include <ostream>
#include <streambuf>
#include <string>

namespace velmora_cli {

// Writes through to `to`, showing each control character but the new line
// and the tab (C0, DEL, and C1 written as UTF-8) as \xHH; everything
// else, invalid UTF-8 included, passes as it is.
class TerminalTextBuffer : public std::streambuf {
 public:
  explicit TerminalTextBuffer(std::streambuf* to) : to_(to) {}

  // Writes `text` to `out` as it is, past a TerminalTextBuffer that `out`
  // writes through: for a progress line's own carriage returns.
  static void write_controls(std::ostream& out, const std::string& text);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool put(const char* s, size_t n);
  std::streambuf* to_;
  bool after_c2_ = false;  // the last byte began a two-byte UTF-8 sequence (0xC2)
};

// `text` as TerminalTextBuffer shows it.
std::string terminal_text(const std::string& text);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_TERMINAL_TEXT_H
