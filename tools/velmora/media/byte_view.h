// A read-only view of bytes owned elsewhere (the library is C++17: no span).
#ifndef VELMORA_TOOLS_MEDIA_BYTE_VIEW_H
#define VELMORA_TOOLS_MEDIA_BYTE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora_media {

struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;

  ByteView() = default;
  ByteView(const uint8_t* d, size_t n) : data(d), size(n) {}
  explicit ByteView(const std::vector<uint8_t>& bytes) : data(bytes.data()), size(bytes.size()) {}

  uint8_t operator[](size_t i) const { return data[i]; }
  ByteView sub(size_t from, size_t count) const { return ByteView(data + from, count); }
  ByteView from(size_t offset) const { return ByteView(data + offset, size - offset); }
  std::vector<uint8_t> to_vector() const { return std::vector<uint8_t>(data, data + size); }
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_BYTE_VIEW_H
