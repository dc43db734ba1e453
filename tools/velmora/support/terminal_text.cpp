#include "support/terminal_text.h"

#include <cstdio>

namespace velmora_cli {

namespace {

bool is_c0_control(unsigned char c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F; }

std::string hex_escape(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", c);
  return text;
}

// Escapes `text`; `after_c2` carries a 0xC2 lead byte from one piece of
// text to the next. C1 controls (U+0080 to U+009F) are 0xC2 then 0x80 to
// 0x9F; the lead is held back until its second byte shows what it starts.
std::string escaped(const char* text, size_t n, bool& after_c2) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (after_c2) {
      after_c2 = false;
      if (c >= 0x80 && c <= 0x9F) {
        out += "\\xc2" + hex_escape(c);
        continue;
      }
      out += '\xC2';
    }
    if (c == 0xC2) {
      after_c2 = true;
    } else if (is_c0_control(c)) {
      out += hex_escape(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

bool TerminalTextBuffer::put(const char* s, size_t n) {
  const std::string text = escaped(s, n, after_c2_);
  return to_->sputn(text.data(), static_cast<std::streamsize>(text.size())) ==
         static_cast<std::streamsize>(text.size());
}

TerminalTextBuffer::int_type TerminalTextBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char one = traits_type::to_char_type(c);
  return put(&one, 1) ? c : traits_type::eof();
}

std::streamsize TerminalTextBuffer::xsputn(const char* s, std::streamsize n) {
  return put(s, static_cast<size_t>(n)) ? n : 0;
}

int TerminalTextBuffer::sync() {
  // A lead byte held back goes out as it is: nothing more of it comes.
  if (after_c2_) {
    after_c2_ = false;
    if (to_->sputc('\xC2') == traits_type::eof()) return -1;
  }
  return to_->pubsync();
}

void TerminalTextBuffer::write_controls(std::ostream& out, const std::string& text) {
  auto* terminal = dynamic_cast<TerminalTextBuffer*>(out.rdbuf());
  if (terminal == nullptr) {
    out << text << std::flush;
    return;
  }
  out.flush();
  terminal->to_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  terminal->to_->pubsync();
}

std::string terminal_text(const std::string& text) {
  bool after_c2 = false;
  std::string out = escaped(text.data(), text.size(), after_c2);
  if (after_c2) out += '\xC2';
  return out;
}

}  // namespace velmora_cli
