// A progress line on standard error, drawn only on a terminal.
#ifndef VELMORA_TOOLS_SUPPORT_PROGRESS_LINE_H
#define VELMORA_TOOLS_SUPPORT_PROGRESS_LINE_H

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

#include "support/terminal_text.h"

namespace velmora_cli {

class ProgressLine {
 public:
  // Draws nothing unless `enabled`; redraws at most ten times a second.
  ProgressLine(std::ostream& err, bool enabled, std::string what, size_t total)
      : err_(err), enabled_(enabled && total > 1), what_(std::move(what)), total_(total) {}
  ~ProgressLine() { finish(); }

  void update(size_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < std::chrono::milliseconds(100) && done != total_) return;
    last_ = now;
    drawn_ = true;
    TerminalTextBuffer::write_controls(err_, "\r" + what_ + " " + std::to_string(done) + "/" + std::to_string(total_));
  }
  // Clears the line.
  void finish() {
    if (!drawn_) return;
    TerminalTextBuffer::write_controls(
        err_, "\r" + std::string(what_.size() + 2 * std::to_string(total_).size() + 2, ' ') + "\r");
    drawn_ = false;
  }

 private:
  std::ostream& err_;
  bool enabled_;
  std::string what_;
  size_t total_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_PROGRESS_LINE_H
