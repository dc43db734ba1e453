// Golden digests under tests/data: "name digest" per line. The same file is
// checked on every architecture.
#ifndef VELMORA_TESTS_SUPPORT_GOLDEN_H
#define VELMORA_TESTS_SUPPORT_GOLDEN_H

#include <map>
#include <string>

namespace velmora_test {

// Folder of the test data: VELMORA_TEST_DATA when set, else the source
// tree's tests/data.
std::string test_data_dir();

// Reads tests/data/<file>; an empty map when it is missing.
std::map<std::string, std::string> read_golden(const std::string& file);

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_GOLDEN_H
