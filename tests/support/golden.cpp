#include "support/golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora_test {

std::string test_data_dir() {
  const char* dir = std::getenv("VELMORA_TEST_DATA");
  return dir != nullptr ? dir : VELMORA_TEST_DATA_DIR;
}

std::map<std::string, std::string> read_golden(const std::string& file) {
  std::map<std::string, std::string> golden;
  std::ifstream in(test_data_dir() + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, digest;
    if (fields >> name >> digest) golden[name] = digest;
  }
  return golden;
}

}  // namespace velmora_test
