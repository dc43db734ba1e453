// Golden data under tests/data, checked on every architecture:
//   - digest files, "key digest" per line ('#' starts a comment line);
//   - text files, compared whole.
//
// Re-recording after an intended change: run the tests with
// VELMORA_RECORD_GOLDEN=1 in the environment. Every check then writes what
// it computed instead of comparing: a digest replaces its key's line (or is
// appended when the key is new), other lines and comments stay as they are;
// a text file is rewritten. Review the difference before committing it.
#ifndef VELMORA_TESTS_SUPPORT_GOLDEN_H
#define VELMORA_TESTS_SUPPORT_GOLDEN_H

#include <string>

namespace velmora_test {

// Folder of the test data: VELMORA_TEST_DATA when set, else the source
// tree's tests/data.
std::string test_data_dir();

// Whether VELMORA_RECORD_GOLDEN asks for re-recording.
bool recording_golden();

// A test failure unless tests/data/<file> records `actual` under `key`.
void expect_golden(const std::string& file, const std::string& key, const std::string& actual);

// A test failure unless tests/data/<file> holds exactly `actual`.
void expect_golden_text(const std::string& file, const std::string& actual);

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_GOLDEN_H
