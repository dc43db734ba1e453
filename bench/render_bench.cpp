// velmora render on a real 1920x800 frame: the LUT lookup against
// OpenColorIO's CPU processor applying the same LUT (a 4096-entry shaper
// onto the grid, then the 17^3 tetrahedral table), in one run; and a whole
// frame's render split into decode, LUT, lookup and encode.
#include <benchmark/benchmark.h>

#include <OpenColorIO/OpenColorIO.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/display_encoding.h"
#include "render/frame_mapping.h"
#include "render/picture_input.h"
#include "render/png_picture.h"

namespace {

namespace OCIO = OCIO_NAMESPACE;
using namespace velmora_cli;

const std::string kStream = std::string(VELMORA_BENCH_DATA_DIR) + "/pictures/ToS-s01.h265";
constexpr float kPeak = 1000.0f;

// Frame 0 of the stream, its mapping, and its pixels on the code scale.
struct RealFrame {
  // Filled by its member initialiser, so it is ready before the constructor body passes it to
  // FrameMappings.
  DecodedInput metadata = picture_metadata(kStream);
  Picture picture;
  std::shared_ptr<const FrameMapping> mapping;
  // Three interleaved floats per pixel, rows packed without padding: row y starts at 3 * y *
  // width. BM_LookupOpenColorIO describes a buffer of the same layout as a packed three-channel
  // image.
  std::vector<float> codes;
  size_t pixels = 0;

  RealFrame() {
    PictureSource source(kStream, 1, "the benchmark");
    source.next(&picture);
    FrameMappings mappings(metadata, Display{kPeak, 0.0f, 17});
    // The shared pointer outlives the local FrameMappings, so the benchmarks can go on using the
    // mapping after the constructor returns.
    mapping = mappings.of_frame(0);
    // The cast comes first so that the product is formed in size_t, not int.
    pixels = static_cast<size_t>(picture.width) * picture.height;
    codes.resize(3 * pixels);
    for (int y = 0; y < picture.height; ++y)
      picture_codes(picture, y, 0, picture.width, &codes[3 * static_cast<size_t>(y) * picture.width]);
  }
};

// Built on the first call and shared by the benchmarks that ask for it. They call it before their
// loops, which keeps decoding and mapping out of the timings, and the late construction means
// kStream is already initialised.
const RealFrame& real_frame() {
  static const RealFrame frame;
  return frame;
}

// `pixels` is the count for one iteration, and the call belongs after the timing loop, when
// state.iterations() holds the final count. A 1920x800 frame adds 1.536 Mpixel per iteration,
// which kIsRate divides by the elapsed time.
void per_pixel(benchmark::State& state, size_t pixels) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
  state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(pixels) * 1e-6 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_LookupVelmora(benchmark::State& state) {
  const RealFrame& f = real_frame();
  std::vector<float> out(f.codes.size());
  for (auto _ : state) {
    f.mapping->lookup.apply_rgb(f.codes.data(), out.data(), f.pixels);
    benchmark::DoNotOptimize(out.data());
  }
  per_pixel(state, f.pixels);
}
BENCHMARK(BM_LookupVelmora)->Unit(benchmark::kMillisecond);

// The same LUT as OpenColorIO transforms: per channel, code / 4095 to the
// position on the grid (so that the 3D table is uniform), then the table.
OCIO::ConstCPUProcessorRcPtr ocio_processor(const Lut& lut) {
  const size_t n = lut.display.grid_size;
  auto shaper = OCIO::Lut1DTransform::Create();
  // One entry for each whole code, so code / kLargestGridCode falls on an entry and the shaper
  // adds no interpolation of its own for whole codes.
  shaper->setLength(kLargestGridCode + 1);
  for (int code = 0; code <= kLargestGridCode; ++code) {
    float position[3];
    for (int c = 0; c < 3; ++c) {
      // Finds the cell holding the code. The search stops at n - 2 so that cell + 1 stays a valid
      // point, and a code equal to an inner grid point goes to the cell above it. With points 0,
      // 100, 300, code 100 takes cell 1 and position 0.5, and code 200 gives (1 + 0.5) / 2 = 0.75.
      size_t cell = 0;
      while (cell + 2 < n && static_cast<int>(lut.grid.points[cell + 1][c]) <= code) ++cell;
      const float lo = static_cast<float>(lut.grid.points[cell][c]), hi = static_cast<float>(lut.grid.points[cell + 1][c]);
      // Codes past the last grid point are held at it, so the position never exceeds 1.
      const float x = std::fmin(static_cast<float>(code), hi);
      // The division needs neighbouring grid points to differ in every channel.
      position[c] = (static_cast<float>(cell) + (x - lo) / (hi - lo)) / static_cast<float>(n - 1);
    }
    shaper->setValue(static_cast<unsigned long>(code), position[0], position[1], position[2]);
  }
  auto table = OCIO::Lut3DTransform::Create(static_cast<unsigned long>(n));
  table->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
  for (size_t b = 0; b < n; ++b)
    for (size_t g = 0; g < n; ++g)
      for (size_t r = 0; r < n; ++r) {
        // Red varies fastest in the planes: with n = 17, entry (r, g, b) = (1, 2, 3) is at 1 + 34
        // + 867 = 902.
        const size_t i = r + n * g + n * n * b;
        table->setValue(static_cast<unsigned long>(r), static_cast<unsigned long>(g), static_cast<unsigned long>(b),
                        lut.planes[0][i], lut.planes[1][i], lut.planes[2][i]);
      }
  auto group = OCIO::GroupTransform::Create();
  // The order matters: the table expects the grid positions that the shaper produces, not
  // normalised codes.
  group->appendTransform(shaper);
  group->appendTransform(table);
  auto config = OCIO::Config::CreateRaw();
  return config->getProcessor(group)->getDefaultCPUProcessor();
}

void BM_LookupOpenColorIO(benchmark::State& state) {
  const RealFrame& f = real_frame();
  const auto processor = ocio_processor(f.mapping->lut);
  // The shaper's domain is 0 to 1, whereas velmora's lookup takes the codes themselves.
  std::vector<float> normalised(f.codes.size());
  for (size_t i = 0; i < f.codes.size(); ++i) normalised[i] = f.codes[i] / static_cast<float>(kLargestGridCode);
  std::vector<float> image(normalised.size());
  const auto width = static_cast<long>(f.picture.width), height = static_cast<long>(f.picture.height);
  for (auto _ : state) {
    // The processor works in place, so each round needs fresh input; without the copy, later
    // rounds would map values already mapped. The pause keeps that copy out of the timing.
    state.PauseTiming();
    image = normalised;
    state.ResumeTiming();
    OCIO::PackedImageDesc desc(image.data(), width, height, 3);
    processor->apply(desc);
    benchmark::DoNotOptimize(image.data());
  }
  per_pixel(state, f.pixels);
  // Equal results: the largest difference from velmora's lookup.
  std::vector<float> ours(f.codes.size());
  // Outside the timed loop. `image` still holds the last round's output, which came from the same
  // codes, so the two can be compared element by element.
  f.mapping->lookup.apply_rgb(f.codes.data(), ours.data(), f.pixels);
  double largest = 0.0;
  for (size_t i = 0; i < ours.size(); ++i) largest = std::fmax(largest, std::fabs(ours[i] - image[i]));
  state.counters["max_difference"] = largest;
}
BENCHMARK(BM_LookupOpenColorIO)->Unit(benchmark::kMillisecond);

// A whole frame's render, stage by stage.
void BM_FrameDecode(benchmark::State& state) {
  // Counts over all iterations, not per stream. Each iteration opens the stream again and reads it
  // to the end, so the reported time covers the whole stream, opening included.
  size_t frames = 0;
  for (auto _ : state) {
    PictureSource source(kStream, 1, "the benchmark");
    Picture picture;
    while (source.next(&picture)) ++frames;
    benchmark::DoNotOptimize(picture.luma.data());
  }
  // The inverted rate is seconds per frame: 6 frames in 0.12 s give 0.02.
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameDecode)->Unit(benchmark::kMillisecond);

void BM_FrameLut(benchmark::State& state) {
  const RealFrame& f = real_frame();
  // A frame refers to its payload by index. Frame 0 and the same display settings as in RealFrame
  // are used, so this times the LUT that the lookup benchmarks apply.
  const auto& payload = f.metadata.input.timeline.payloads[f.metadata.input.timeline.frames[0].payload];
  for (auto _ : state) {
    const Lut lut = generate_lut(payload, Display{kPeak, 0.0f, 17});
    benchmark::DoNotOptimize(lut.planes[0].data());
  }
}
BENCHMARK(BM_FrameLut)->Unit(benchmark::kMillisecond);

// Y'CbCr to codes and the lookup, row by row as render does it.
void BM_FrameLookup(benchmark::State& state) {
  const RealFrame& f = real_frame();
  std::vector<float> light(3 * f.pixels);
  for (auto _ : state) {
    map_rows(f.picture, *f.mapping, Mapping::lut, 0, f.picture.height, 0, f.picture.width, light.data());
    benchmark::DoNotOptimize(light.data());
  }
  per_pixel(state, f.pixels);
}
BENCHMARK(BM_FrameLookup)->Unit(benchmark::kMillisecond);

void BM_FrameEncodePng(benchmark::State& state) {
  const RealFrame& f = real_frame();
  std::vector<float> light(3 * f.pixels);
  // Mapped once before the loop, so that only the display encoding and the PNG writing are timed.
  map_rows(f.picture, *f.mapping, Mapping::lut, 0, f.picture.height, 0, f.picture.width, light.data());
  const DisplayEncoder encoder(Encoding::srgb, kPeak);
  std::vector<uint16_t> codes(light.size());
  for (auto _ : state) {
    encoder.encode(light.data(), codes.data(), light.size());
    const std::string png = png_picture(codes.data(), f.picture.width, f.picture.height, Encoding::srgb);
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_FrameEncodePng)->Unit(benchmark::kMillisecond);

}  // namespace
