/*
 * Redirects liblog's process-wide logger into one shared list for as long as a LogCapture lives.
 * The mutex guards that list, because lines may be logged from several threads while a test reads
 * or clears them.
 */
#include "support/log_capture.h"

#include <android/log.h>

#include <mutex>

namespace velmora_test {

namespace {

std::mutex g_mutex;
std::vector<LogLine>* g_lines = nullptr;

void record(const __android_logger_data* data, const char* message) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_lines != nullptr)
    g_lines->push_back({data->priority, data->tag != nullptr ? data->tag : "", message});
}

}  // namespace

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines = new std::vector<LogLine>();
  __android_log_set_logger(record);
}

LogCapture::~LogCapture() {
  // The logger is put back before the list is freed; a call already on its way into record then
  // finds a null list and drops its line.
  __android_log_set_logger(__android_log_stderr_logger);
  std::lock_guard<std::mutex> lock(g_mutex);
  delete g_lines;
  g_lines = nullptr;
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return *g_lines;
}

std::vector<LogLine> LogCapture::lines_tagged(const std::string& tag) const {
  std::vector<LogLine> out;
  for (const LogLine& line : lines())
    if (line.tag == tag) out.push_back(line);
  return out;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines->clear();
}

}  // namespace velmora_test
