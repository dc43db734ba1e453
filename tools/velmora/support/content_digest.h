// A 64-bit digest of bytes (FNV-1a), as hex: tells files apart, for
// identity rather than against tampering.
#ifndef VELMORA_TOOLS_SUPPORT_CONTENT_DIGEST_H
#define VELMORA_TOOLS_SUPPORT_CONTENT_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace velmora_cli {

class ContentDigest {
 public:
  void add(const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) h_ = (h_ ^ static_cast<uint8_t>(bytes[i])) * 0x100000001b3ull;
  }
  std::string hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h_));
    return text;
  }

 private:
  uint64_t h_ = 0xcbf29ce484222325ull;
};

// The digest of the first `limit` bytes of the file at `path` (all of it
// when shorter); false when it cannot be read.
inline bool digest_of_file(const std::string& path, size_t limit, std::string* hex) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  ContentDigest d;
  std::vector<char> buffer(1 << 16);
  size_t left = limit;
  while (left > 0 && in) {
    in.read(buffer.data(), static_cast<std::streamsize>(std::min(left, buffer.size())));
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    d.add(buffer.data(), got);
    left -= got;
  }
  if (in.bad()) return false;
  *hex = d.hex();
  return true;
}

// A film's parts are told to belong to it by its size and the digest of its
// first MiB: the container's headers and the first frames.
inline constexpr size_t kFilmHeadBytes = size_t{1} << 20;

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_CONTENT_DIGEST_H
