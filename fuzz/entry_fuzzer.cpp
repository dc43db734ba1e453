// The main entry as a host calls it, on a fuzzed frame: the payload (any
// bytes, any length, up to past the block's end), the display's peak and
// black (any float, NaN and infinities included) and the grid size (any
// byte). Besides the sanitizers' checks, the call must return 0 or -22,
// write nothing on -22, write on 0 only the N^3 values of each plane and
// grid entries 0..N-1 (each plane is alone in its heap block, so a write
// past it trips the address sanitizer), and leave every LUT value finite and
// not negative. (Values above 1 do occur, for displays whose black is a
// large part of their peak: the curve's dark segment then ends above 1.)

#include <android/log.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "velmora/grid_limit.h"
#include "velmora/host_records.h"
#include "velmora/status.h"
#include "velmora/velmora.h"

namespace {

constexpr uint8_t kFill = 0xA5;

// Aborts, naming the broken promise, when `condition` is false.
void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "entry_fuzzer: %s\n", what);
  std::abort();
}

// Refusals are logged; the lines are formatted and then dropped.
void discard(const __android_logger_data*, const char*) {}
const int quiet = (__android_log_set_logger(discard), 0);

// Any float: mostly one of the values that break range checks, else any
// bit pattern.
float hostile_float(FuzzedDataProvider& in) {
  static const float kEdges[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.05f, 100.0f, 1000.0f, 10000.0f,
                                 1e-38f, 1e-45f, 3.4e38f, INFINITY, -INFINITY, NAN, -NAN};
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return in.PickValueInArray(kEdges);
    case 1:
      return in.ConsumeFloatingPointInRange<float>(0.0f, 10000.0f);
    default: {
      const uint32_t bits = in.ConsumeIntegral<uint32_t>();
      float v;
      std::memcpy(&v, &bits, sizeof v);
      return v;
    }
  }
}

bool all_fill(const void* p, size_t bytes) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < bytes; ++i)
    if (b[i] != kFill) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)quiet;
  FuzzedDataProvider in(data, size);
  auto params = std::make_unique<TMParams_perCase>();
  std::memset(params.get(), 0, sizeof *params);
  params->max_luminance = hostile_float(in);
  params->min_luminance = hostile_float(in);
  // Mostly a usable size, sometimes any byte.
  params->grid_size = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint8_t>(0, velmora::kMaxGridSize)
                                       : in.ConsumeIntegral<uint8_t>();
  auto meta = std::make_unique<FrameColorMetadata>();
  std::memset(meta.get(), 0, sizeof *meta);
  DynamicMetadataBlock& block = meta->dynamic_metadata;
  const std::vector<uint8_t> payload =
      in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, sizeof block.payload));
  if (!payload.empty()) std::memcpy(block.payload, payload.data(), payload.size());
  // The stated length: the bytes given, or any value (past the block too).
  block.length = in.ConsumeBool() ? static_cast<uint16_t>(payload.size()) : in.ConsumeIntegral<uint16_t>();

  const size_t n = params->grid_size;
  const size_t points = n <= velmora::kMaxGridSize ? n * n * n : 1;
  std::unique_ptr<float[]> plane[3];
  LutPlanes planes{};
  for (int c = 0; c < 3; ++c) {
    plane[c].reset(new float[points]);
    std::memset(plane[c].get(), kFill, points * sizeof(float));
    planes.plane[c] = plane[c].get();
  }
  auto grid = std::make_unique<DynamicGrid>();
  std::memset(grid.get(), kFill, sizeof *grid);

  const int32_t status = tone_mapping_core_HDR10Plus(params.get(), meta.get(), &planes, grid.get());
  require(status == velmora::kSuccess || status == velmora::kInvalidArgument, "status 0 or -22");
  if (status != velmora::kSuccess) {
    for (int c = 0; c < 3; ++c) require(all_fill(plane[c].get(), points * sizeof(float)), "refused: planes untouched");
    require(all_fill(grid.get(), sizeof *grid), "refused: grid untouched");
    return 0;
  }

  require(n <= velmora::kMaxGridSize, "grid size above the limit refused");
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < n * n * n; ++i) {
      const float v = plane[c][i];
      require(std::isfinite(v) && v >= 0.0f, "LUT values finite and not negative");
    }
  }
  require(grid->enable == 1 && grid->bit_depth == 12, "grid enabled, 12 bits");
  require(all_fill(grid->reserved, sizeof grid->reserved), "grid padding untouched");
  for (size_t i = 0; i < velmora::kMaxGridSize; ++i) {
    require(all_fill(&grid->points[i][3], sizeof grid->points[i][3]), "fourth grid word untouched");
    if (i >= n) require(all_fill(grid->points[i], sizeof grid->points[i]), "grid entries from N untouched");
    else
      for (int c = 0; c < 3; ++c) require(grid->points[i][c] <= 4095, "grid codes 12-bit");
  }
  return 0;
}
