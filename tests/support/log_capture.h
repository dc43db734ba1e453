// Captures platform-log lines through liblog's logger hook.
#ifndef VELMORA_TESTS_SUPPORT_LOG_CAPTURE_H
#define VELMORA_TESTS_SUPPORT_LOG_CAPTURE_H

#include <string>
#include <vector>

namespace velmora_test {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

// While alive, every log line of the process is recorded here instead of
// being printed. Not nestable.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  // Lines whose tag is `tag`.
  std::vector<LogLine> lines_tagged(const std::string& tag) const;
  void clear();
};

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_LOG_CAPTURE_H
