/*
 * Compares LUTs on several grids with the exact per-point mapping in one pass over the pictures.
 * For each measured frame it first stores the source codes, the exact result in ICtCp and the
 * light level of every pixel, then runs each candidate's LUT over those codes and files the colour
 * difference by level. Both stages work on bands of rows in parallel, each band writing only its
 * own rows or its own figures.
 */
#include "render/grid_error.h"

#include <algorithm>
#include <map>

#include "support/command.h"
#include "host/decoded_frames.h"
#include "host/input_options.h"
#include "pipeline/accurate_grid.h"
#include "pipeline/grid_rows.h"
#include "support/parallel_jobs.h"
#include "render/picture_input.h"
#include "render/picture_source.h"

namespace velmora_cli {

namespace {
constexpr size_t kBandRows = 64;
}  // namespace

DynamicGrid custom_grid_of(const FrameMapping& custom) { return custom.lut.grid; }

// The custom grid is copied, converted to rows, redesigned in place and written back, so the
// frame's own LUT keeps its grid.
DynamicGrid accurate_grid_of(const FrameMapping& custom) {
  DynamicGrid grid = custom.lut.grid;
  const unsigned n = custom.lut.display.grid_size;
  velmora::GridRows rows = {};
  velmora::dynamic_to_grid_rows(grid, n, rows);
  velmora::design_accurate_grid(rows, n);
  velmora::grid_rows_to_dynamic(rows, n, &grid);
  return grid;
}

std::vector<LevelFigures> measure_grids(const std::string& path, float peak, float black,
                                        const std::vector<GridCandidate>& candidates, unsigned threads,
                                        size_t frame_stride) {
  InputOptions input;
  input.path = path;
  const DecodedInput metadata = decode_input(load_input(input));
  // Keyed by grid size, so candidates of the same size share one set of mappings.
  std::map<unsigned, FrameMappings> mappings;
  for (const GridCandidate& c : candidates)
    mappings.emplace(c.grid_size, FrameMappings(metadata, Display{peak, black, c.grid_size,
                                                                  velmora::GridDesign::custom}));
  std::vector<LevelFigures> figures(candidates.size());
  PictureSource source(path, static_cast<int>(threads), "the grid measure");
  Picture picture;
  for (size_t frame = 0; source.next(&picture); ++frame) {
    auto any = mappings.begin()->second.of_frame(frame);
    // Skipped frames have already been read by next(), which keeps `frame` in step with the
    // metadata. A stride of 3 measures frames 0, 3, 6; 0 and 1 both measure every one.
    if (!any || (frame_stride > 1 && frame % frame_stride != 0)) continue;
    const size_t width = static_cast<size_t>(picture.width), height = static_cast<size_t>(picture.height);
    const size_t pixels = width * height;
    // The source's codes, the per-point steps' result and its ICtCp, and
    // the source's light level: once per frame for every candidate.
    std::vector<float> codes(3 * pixels);
    std::vector<Ictcp> reference(pixels);
    std::vector<uint8_t> level(pixels);
    // Rounded up so that the last, shorter band is kept: 1080 rows make 17 bands, the last of 56
    // rows.
    const size_t bands = (height + kBandRows - 1) / kBandRows;
    run_parallel(bands, threads, [&](size_t b) {
      for (size_t y = b * kBandRows; y < std::min(height, (b + 1) * kBandRows); ++y) {
        float* row = &codes[3 * y * width];
        picture_codes(picture, static_cast<int>(y), 0, picture.width, row);
        // map_codes overwrites its input, and the candidates below still need the codes in `row`,
        // so the exact steps work on a copy.
        std::vector<float> exact(row, row + 3 * width);
        map_codes(*any, Mapping::exact, exact.data(), width);
        for (size_t x = 0; x < width; ++x) {
          const float cd_m2[3] = {exact[3 * x] * peak, exact[3 * x + 1] * peak, exact[3 * x + 2] * peak};
          reference[y * width + x] = ictcp_of_p3(cd_m2);
          level[y * width + x] = static_cast<uint8_t>(source_light_level(&row[3 * x]));
        }
      }
    });
    for (size_t k = 0; k < candidates.size(); ++k) {
      auto mapping = mappings.at(candidates[k].grid_size).of_frame(frame);
      // The lattice points go through the same steps as the reference, so the difference measured
      // is that of interpolating between them.
      const LutLookup lookup(lut_through_steps(*mapping, candidates[k].grid(*mapping)));
      // Figures are kept per band, not per thread, and merged in band order: no locking is needed
      // and the thread count does not change the order of merging.
      std::vector<LevelFigures> parts(bands);
      run_parallel(bands, threads, [&](size_t b) {
        std::vector<float> out(3 * width);
        for (size_t y = b * kBandRows; y < std::min(height, (b + 1) * kBandRows); ++y) {
          lookup.apply_rgb(&codes[3 * y * width], out.data(), width);
          for (size_t x = 0; x < width; ++x) {
            const float cd_m2[3] = {out[3 * x] * peak, out[3 * x + 1] * peak, out[3 * x + 2] * peak};
            const size_t i = y * width + x;
            parts[b].add(delta_e_itp(ictcp_of_p3(cd_m2), reference[i]), static_cast<LightLevel>(level[i]));
          }
        }
      });
      for (const LevelFigures& part : parts) figures[k].merge(part);
    }
  }
  return figures;
}

}  // namespace velmora_cli
