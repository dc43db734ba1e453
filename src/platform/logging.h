// Logging convention of the library: platform log, tag "ZEV", every format
// starting "%s():%d " with the logging function's name and the source line.
// Errors are written at every log level; informational lines only at 2 or
// more, the level being read at each line.
#ifndef VELMORA_SRC_PLATFORM_LOGGING_H
#define VELMORA_SRC_PLATFORM_LOGGING_H

#include <android/log.h>

#include <cstdint>

namespace velmora {

// 0, 1 or 2; 1 until start-up has read the property. Read-only afterwards.
extern int32_t g_log_level;

// The level that the text of "vendor.display.hdrloglevel" asks for: the
// decimal conversion of the text when, as an unsigned number, it is at most
// 2; otherwise (and for null or empty text) 1.
int32_t log_level_from_text(const char* text);

// Reads "vendor.display.hdrloglevel": the Android system property, or on
// other platforms the environment variable of the same name.
int32_t read_log_level_property();

}  // namespace velmora

#define VELMORA_LOG_TAG "ZEV"

#define VLOG_ERROR(func, fmt, ...) \
  __android_log_print(ANDROID_LOG_ERROR, VELMORA_LOG_TAG, "%s():%d " fmt, func, __LINE__, ##__VA_ARGS__)

#define VLOG_INFO(func, fmt, ...)                                                             \
  do {                                                                                        \
    if (::velmora::g_log_level >= 2)                                                          \
      __android_log_print(ANDROID_LOG_INFO, VELMORA_LOG_TAG, "%s():%d " fmt, func, __LINE__, \
                          ##__VA_ARGS__);                                                     \
  } while (0)

#endif  // VELMORA_SRC_PLATFORM_LOGGING_H
