// Sets the library's log level for the life of the object (tests that link
// the internal library only).
#ifndef VELMORA_TESTS_SUPPORT_LOG_LEVEL_H
#define VELMORA_TESTS_SUPPORT_LOG_LEVEL_H

#include "platform/logging.h"

namespace velmora_test {

class LogLevel {
 public:
  explicit LogLevel(int32_t level) : saved_(velmora::g_log_level) { velmora::g_log_level = level; }
  ~LogLevel() { velmora::g_log_level = saved_; }
  LogLevel(const LogLevel&) = delete;
  LogLevel& operator=(const LogLevel&) = delete;

 private:
  int32_t saved_;
};

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_LOG_LEVEL_H
