// Paths of the real streams and crafted fixtures the tool's tests read.
#ifndef VELMORA_TESTS_TOOLS_TOOL_FIXTURES_H
#define VELMORA_TESTS_TOOLS_TOOL_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/golden.h"
#include "support/scratch_dir.h"

namespace velmora_test {

// tests/data/hdr10plus/<name>: the real HDR10+ streams and their JSON.
inline std::string stream_path(const std::string& name) { return test_data_dir() + "/hdr10plus/" + name; }
// tests/data/pictures/<name>: real streams with pictures.
inline std::string picture_path(const std::string& name) { return test_data_dir() + "/pictures/" + name; }
// tests/data/tools/<name>: fixtures made for the tool.
inline std::string tool_fixture_path(const std::string& name) { return test_data_dir() + "/tools/" + name; }

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  const std::string text = read_file(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> hex_bytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string hex_string(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

inline void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_TOOL_FIXTURES_H
