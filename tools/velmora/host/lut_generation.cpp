#include "host/lut_generation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "support/command.h"
#include "host/frame_modules.h"
#include "host/host_block.h"
#include "velmora/grid_limit.h"
#include "velmora/metadata.h"
#include "velmora/velmora.h"

namespace velmora_cli {

const velmora::FrameModules& frame_modules() {
  struct Bound {
    velmora::FrameModules modules{};
    const char* missing = nullptr;
  };
  static const Bound bound = [] {
    Bound b;
    b.missing = bind_frame_modules(&b.modules);
    return b;
  }();
  if (bound.missing != nullptr) throw CommandError(std::string("the run-time module ") + bound.missing + " is not available");
  return bound.modules;
}

velmora::GridDesign library_grid_design() {
  static const velmora::GridDesign design = velmora::read_grid_design_property().design;
  return design;
}

void add_grid_design_option(CLI::App& sub, velmora::GridDesign& design) {
  const std::map<std::string, velmora::GridDesign> names{{"custom", velmora::GridDesign::custom},
                                                         {"accurate", velmora::GridDesign::accurate}};
  sub.add_option("--grid-design", design,
                 "The LUT's grid: custom (dense near the peak, the library's default) or accurate (placed for "
                 "the interpolation's error); default: what vendor.display.hdrgrid says")
      ->transform(CLI::CheckedTransformer(names))
      ->default_str(design == velmora::GridDesign::accurate ? "accurate" : "custom");
}

void add_display_options(CLI::App& sub, DisplayOptions& options) {
  // An empty value would read as 0: a usage error, not a display.
  const CLI::Validator a_number(
      [](std::string& v) { return v.empty() ? std::string("a number is needed") : std::string(); }, "NUMBER");
  sub.add_option("--peak", options.peak, "The display's peak luminance, cd/m2 (1 to 10000)")
      ->required()
      ->check(a_number);
  sub.add_option("--black", options.black, "The display's black level, cd/m2 (at least 0, below the peak)")
      ->check(a_number)
      ->default_val(0.0f);
  sub.add_option("--grid", options.grid, "LUT points per axis, 2 to 17")->default_val(17)->check(CLI::Range(2, 17));
  add_grid_design_option(sub, options.grid_design);
}

namespace {

// The frame's LUT on the grid of `design`: the grid as the entry designs
// it, the lattice through the per-point steps.
void redesign(const std::vector<uint8_t>& payload, const TMParams_perCase& params, velmora::GridDesign design,
              Lut* lut) {
  HDR10PlusParsedMetaData record;
  std::memset(&record, 0, sizeof record);
  decode_user_data_registered_itu_t_t35(payload.data(), static_cast<uint16_t>(payload.size()), &record);
  const velmora::FramePlan plan = velmora::plan_frame(frame_modules(), params, record);
  const uint32_t n = params.grid_size;
  unsigned int rows[3][velmora::kMaxGridSize] = {};
  velmora::design_frame_grid(design, plan, record, n, rows);
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) lut->grid.points[i][c] = rows[c][i];
  take_lattice_through_steps(params, plan, lut);
}

}  // namespace

namespace {

// The display peaks the tool takes, cd/m2: below 1 the tone curve has no
// room (and a tiny value's reciprocal overflows).
constexpr float kLowestPeak = 1.0f;
constexpr float kHighestPeak = 10000.0f;

std::string shown(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

void check_display(const Display& d) {
  if (!std::isfinite(d.peak) || d.peak < kLowestPeak || d.peak > kHighestPeak)
    throw CommandError("--peak " + shown(d.peak) + ": the display's peak luminance must be from " +
                       shown(kLowestPeak) + " to " + shown(kHighestPeak) + " cd/m2");
  if (!std::isfinite(d.black) || d.black < 0.0f || d.black >= d.peak)
    throw CommandError("--black " + shown(d.black) +
                       ": the display's black level must be at least 0 and below its peak");
}

TMParams_perCase host_params(const Display& display) {
  TMParams_perCase params;
  std::memset(&params, 0, sizeof params);
  params.max_luminance = display.peak;
  params.min_luminance = display.black;
  params.grid_size = display.grid_size;
  return params;
}

Lut generate_lut(const std::vector<uint8_t>& payload, const Display& display) {
  Lut lut;
  lut.display = display;
  std::memset(&lut.grid, 0, sizeof lut.grid);
  const size_t n = display.grid_size;
  for (auto& plane : lut.planes) plane.assign(n * n * n, 0.0f);
  LutPlanes planes{{lut.planes[0].data(), lut.planes[1].data(), lut.planes[2].data()}};
  const TMParams_perCase params = host_params(display);
  const FrameColorMetadata meta = host_frame_metadata(payload);
  const int32_t status = tone_mapping_core_HDR10Plus(&params, &meta, &planes, &lut.grid);
  if (status != 0) {
    uint32_t major = 0, minor = 0;
    if (get_revision_velmora(&major, &minor) != 0)
      throw CommandError("the library refused the frame (status " + std::to_string(status) +
                         "): its run-time modules are not usable");
    throw CommandError("the library refused the frame (status " + std::to_string(status) +
                       "): the payload ends before the metadata does");
  }
  if (display.grid_design != library_grid_design()) redesign(payload, params, display.grid_design, &lut);
  return lut;
}

void take_lattice_through_steps(const TMParams_perCase& params, const velmora::FramePlan& plan, Lut* lut) {
  const size_t n = lut->display.grid_size;
  const size_t m = n * n * n;
  for (auto& plane : lut->planes) plane.resize(m);
  float* planes[3] = {lut->planes[0].data(), lut->planes[1].data(), lut->planes[2].data()};
  for (size_t b = 0, i = 0; b < n; ++b)
    for (size_t g = 0; g < n; ++g)
      for (size_t r = 0; r < n; ++r, ++i) {
        planes[0][i] = static_cast<float>(lut->grid.points[r][0]);
        planes[1][i] = static_cast<float>(lut->grid.points[g][1]);
        planes[2][i] = static_cast<float>(lut->grid.points[b][2]);
      }
  std::vector<float> max_rgb(m), curve_out(m);
  velmora::apply_frame_steps(frame_modules(), params, plan, planes, static_cast<uint32_t>(m), max_rgb.data(),
                             curve_out.data());
}

std::string lut_text(const Lut& lut, const std::string& description) {
  const size_t n = lut.display.grid_size;
  std::string text;
  char line[160];
  std::snprintf(line, sizeof line, "# velmora 3D LUT: %s\n# display peak %.9g cd/m2, black %.9g cd/m2\n",
                description.c_str(), static_cast<double>(lut.display.peak), static_cast<double>(lut.display.black));
  text += line;
  text += "# lattice points R G B, red fastest: point r + N*g + N*N*b at grid codes (R[r], G[g], B[b])\n";
  text += "grid_size " + std::to_string(n) + "\nbit_depth " + std::to_string(lut.grid.bit_depth) + "\n";
  static const char* const kAxis[3] = {"grid_r", "grid_g", "grid_b"};
  for (int c = 0; c < 3; ++c) {
    text += kAxis[c];
    for (size_t i = 0; i < n; ++i) text += " " + std::to_string(lut.grid.points[i][c]);
    text += "\n";
  }
  for (size_t i = 0; i < n * n * n; ++i) {
    std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", static_cast<double>(lut.planes[0][i]),
                  static_cast<double>(lut.planes[1][i]), static_cast<double>(lut.planes[2][i]));
    text += line;
  }
  return text;
}

}  // namespace velmora_cli
