/*
 * Compares computed results with recorded ones, or records them when the environment asks for it.
 * A digest check looks its key up in a per-file map that is cached for the life of the process,
 * while a text check reads its file afresh. Recording bypasses the cache and rewrites the whole
 * file under a lock on the data folder, so a process that has already compared digests from a file
 * does not see later changes to it.
 */
#include "support/golden.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace velmora_test {

namespace {

constexpr char kRecordVariable[] = "VELMORA_RECORD_GOLDEN";

std::string path_of(const std::string& file) { return test_data_dir() + "/" + file; }

// A file that cannot be opened gives no lines, so recording can start a new file and comparing
// finds no keys.
std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The key of a digest line; empty for comments and blank lines.
std::string key_of(const std::string& line) {
  if (line.empty() || line[0] == '#') return {};
  std::istringstream fields(line);
  std::string key;
  fields >> key;
  return key;
}

// The digests of a file, read once per program.
const std::map<std::string, std::string>& digests_of(const std::string& file) {
  static std::map<std::string, std::map<std::string, std::string>> cache;
  const auto cached = cache.find(file);
  if (cached != cache.end()) return cached->second;
  // References into a std::map stay valid as other files are added, so callers may keep the
  // result.
  std::map<std::string, std::string>& digests = cache[file];
  for (const std::string& line : lines_of(path_of(file))) {
    std::istringstream fields(line);
    std::string key, digest;
    // A line with a key but no digest is skipped; if a key occurs twice, the last line wins.
    if (!key_of(line).empty() && fields >> key >> digest) digests[key] = digest;
  }
  return digests;
}

// Holds an exclusive lock on the data folder: the tests of one ctest run
// are processes of their own and may record into the same file at once.
class DataLock {
 public:
  // flock waits until the other holder is done. Closing the descriptor in the destructor gives the
  // lock up.
  DataLock() : fd_(open(test_data_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + test_data_dir());
  }
  ~DataLock() { close(fd_); }
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;

 private:
  int fd_;
};

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing before the test flushes the buffer, so a failed final write is reported too.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

void record_digest(const std::string& file, const std::string& key, const std::string& actual) {
  // Held from the read to the write: otherwise two processes could start from the same lines and
  // the later write would drop the other's entry.
  DataLock lock;
  std::vector<std::string> lines = lines_of(path_of(file));
  const std::string entry = key + " " + actual;
  bool replaced = false;
  for (std::string& line : lines) {
    if (key_of(line) == key) {
      line = entry;
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(entry);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  write_file(path_of(file), text);
}

}  // namespace

std::string test_data_dir() {
  const char* dir = std::getenv("VELMORA_TEST_DATA");
  return dir != nullptr ? dir : VELMORA_TEST_DATA_DIR;
}

bool recording_golden() {
  const char* value = std::getenv(kRecordVariable);
  // Unset, empty and exactly "0" mean no; other values, even "no", turn recording on.
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

void expect_golden(const std::string& file, const std::string& key, const std::string& actual) {
  if (recording_golden()) {
    record_digest(file, key, actual);
    return;
  }
  const auto& digests = digests_of(file);
  const auto found = digests.find(key);
  if (found == digests.end()) {
    ADD_FAILURE() << file << ": no digest recorded for " << key << " (computed " << actual
                  << "; " << kRecordVariable << "=1 records it)";
  } else if (found->second != actual) {
    ADD_FAILURE() << file << ": " << key << " is " << actual << ", recorded " << found->second
                  << " (" << kRecordVariable << "=1 re-records it)";
  }
}

void expect_golden_text(const std::string& file, const std::string& actual) {
  if (recording_golden()) {
    DataLock lock;
    write_file(path_of(file), actual);
    return;
  }
  std::ifstream in(path_of(file), std::ios::binary);
  std::stringstream recorded;
  // A missing file leaves this stream empty, so it compares like an empty recording.
  recorded << in.rdbuf();
  EXPECT_EQ(actual, recorded.str()) << file << " (" << kRecordVariable << "=1 re-records it)";
}

}  // namespace velmora_test
