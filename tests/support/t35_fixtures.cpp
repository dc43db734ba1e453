/*
 * Reads recorded payloads from text files, one per line, and finds which streams have such a file.
 * Both lookups build names from the same directory and suffix, so a listed stream can be passed
 * straight back to be loaded.
 */
#include "support/t35_fixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/golden.h"

namespace velmora_test {

namespace {
constexpr char kSuffix[] = ".t35.hex";
std::string fixture_dir() { return test_data_dir() + "/hdr10plus/"; }
}  // namespace

std::vector<uint8_t> hex_bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A blank line yields an empty payload, so indexes still match lines.
std::vector<std::vector<uint8_t>> t35_fixture(const std::string& stream) {
  std::ifstream in(fixture_dir() + stream + kSuffix);
  if (!in) throw std::runtime_error("cannot read " + fixture_dir() + stream + kSuffix);
  std::vector<std::vector<uint8_t>> payloads;
  std::string line;
  while (std::getline(in, line)) payloads.push_back(hex_bytes(line));
  return payloads;
}

std::vector<std::string> t35_fixture_streams() {
  const std::string suffix = kSuffix;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(fixture_dir())) {
    const std::string name = entry.path().filename().string();
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      files.push_back(name);
  }
  // By file name, as the recorded digests over all streams were taken.
  std::sort(files.begin(), files.end());
  // Cut only after sorting, as the two orders can differ: a-b.t35.hex sorts before a.t35.hex
  // because '-' is below '.', yet a sorts before a-b.
  std::vector<std::string> streams;
  for (const std::string& file : files) streams.push_back(file.substr(0, file.size() - suffix.size()));
  return streams;
}

}  // namespace velmora_test
