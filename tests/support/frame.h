// One frame as a host hands it to the library: the records and the buffers
// for a LUT of up to 17^3 points and one guard value, pre-filled with a
// pattern so that what the library leaves alone can be checked.
#ifndef VELMORA_TESTS_SUPPORT_FRAME_H
#define VELMORA_TESTS_SUPPORT_FRAME_H

#include <cstring>
#include <vector>

#include "velmora/host_records.h"

namespace velmora_test {

constexpr uint8_t kPattern = 0xA5;

struct Frame {
  TMParams_perCase params{};
  FrameColorMetadata meta{};
  std::vector<float> r, g, b;
  LutPlanes planes{};
  DynamicGrid grid{};

  Frame(const std::vector<uint8_t>& payload, float max_luminance, float min_luminance,
        uint8_t grid_size)
      : r(velmora::kMaxGridSize * velmora::kMaxGridSize * velmora::kMaxGridSize + 1),
        g(r.size()),
        b(r.size()) {
    params.max_luminance = max_luminance;
    params.min_luminance = min_luminance;
    params.grid_size = grid_size;
    std::memcpy(meta.dynamic_metadata.payload, payload.data(), payload.size());
    meta.dynamic_metadata.length = static_cast<uint16_t>(payload.size());
    for (auto* plane : {&r, &g, &b}) std::memset(plane->data(), kPattern, plane->size() * sizeof(float));
    std::memset(&grid, kPattern, sizeof grid);
    planes.plane[0] = r.data();
    planes.plane[1] = g.data();
    planes.plane[2] = b.data();
  }
  size_t points() const { return size_t{params.grid_size} * params.grid_size * params.grid_size; }
  // True when neither the planes nor the grid have been written.
  bool untouched() const {
    auto all = [](const void* p, size_t n) {
      const auto* bytes = static_cast<const uint8_t*>(p);
      for (size_t i = 0; i < n; ++i)
        if (bytes[i] != kPattern) return false;
      return true;
    };
    return all(r.data(), r.size() * 4) && all(g.data(), g.size() * 4) &&
           all(b.data(), b.size() * 4) && all(&grid, sizeof grid);
  }
};

// The 22-byte payload of one window with maxscl (100000, 50000, 25000),
// average 10000, target 1000 cd/m2 and nothing optional.
inline std::vector<uint8_t> one_window_payload() {
  return {0xb5, 0x00, 0x3c, 0x00, 0x01, 0x04, 0x01, 0x40, 0x00, 0x1f, 0x43,
          0x0d, 0x40, 0xc3, 0x50, 0x30, 0xd4, 0x09, 0xc4, 0x00, 0x00, 0x00};
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_FRAME_H
