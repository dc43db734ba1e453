// N frames of the FrameSteps benchmark's work (plan, grid, lattice and steps) in
// one picture mode, for counting what a frame executes: N frames minus none.
// Usage: frame_steps N_POINTS MODE(0 standard, 1 enhanced) FRAMES
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "bindings/bound_frame_modules.h"
#include "pipeline/frame_plan.h"
#include "platform/picture_mode_property.h"
#include "platform/grid_design_property.h"
#include "velmora/metadata.h"
#include "support/payload_writer.h"
// Encodes one fixed set of fields, so each run at the same arguments starts from the same bytes.
std::vector<uint8_t> payload() {
  velmora_test::PayloadFields f;
  f.targeted_maximum_luminance = 400;
  velmora_test::WindowFields& w = f.windows[0];
  w.maxscl[0] = 80000; w.maxscl[1] = 60000; w.maxscl[2] = 30000;
  w.average_maxrgb = 9000;
  w.distribution = {{50, 4000}, {99, 70000}};
  w.fraction_bright_pixels = 5;
  w.tone_mapping = 1; w.knee_x = 1500; w.knee_y = 1700;
  w.anchors = {150, 300, 450, 600, 700, 800, 880, 950, 1000};
  return velmora_test::encode_payload(f).bytes;
}
int main(int argc, char** argv) {
  const uint32_t n = argc > 1 ? std::atoi(argv[1]) : 17;
  const bool enh = argc > 2 && std::atoi(argv[2]) != 0;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 100;
  const auto mode = enh ? velmora::PictureMode::enhanced : velmora::PictureMode::standard;
  // The mode argument also picks the grid design, so the two modes differ in grid work as well as
  // in steps.
  const velmora::GridDesign design = enh ? velmora::GridDesign::accurate : velmora::GridDesign::custom;
  const uint32_t points = n * n * n;
  TMParams_perCase params{};
  params.max_luminance = 600.0f; params.min_luminance = 0.05f; params.grid_size = static_cast<uint8_t>(n);
  const auto bytes = payload();
  // Decoded once, ahead of the loop, so parsing is not part of a frame's count.
  HDR10PlusParsedMetaData record{};
  decode_user_data_registered_itu_t_t35(bytes.data(), static_cast<uint16_t>(bytes.size()), &record);
  const velmora::FrameModules modules = velmora::bound_frame_modules();
  // One float per lattice point in each plane, 4913 at n = 17; scratch holds two more such planes,
  // handed over as its two halves. Allocating here keeps it out of the per-frame count.
  std::vector<float> r(points), g(points), b(points), scratch(2 * size_t{points});
  float* planes[3] = {r.data(), g.data(), b.data()};
  double sum = 0;
  // What runs outside this loop is the same for any FRAMES, so it cancels when the run with 0 is
  // subtracted.
  for (int f = 0; f < frames; ++f) {
    const velmora::FramePlan plan = velmora::plan_frame(modules, params, record, mode);
    // Room for 17 points per channel, which bounds n.
    unsigned int rows[3][17] = {};
    velmora::design_frame_grid(modules, design, plan, record, n, rows);
    unsigned int evaluation[3][17] = {};
    velmora::design_frame_evaluation_rows(design, plan, rows, n, evaluation);
    velmora::apply_frame_steps_to_lattice(modules, params, plan, evaluation, n, planes, scratch.data(),
                                          scratch.data() + points);
    // Makes the compiler assume memory is read and changed here, so it cannot merge the identical
    // frames or drop their stores.
    __asm__ __volatile__("" ::: "memory");
  }
  // Sums the last frame's planes, or zeros when FRAMES is 0. The unequal weights make swapped
  // channels show: a lone 1 in r adds 1, in g 2.
  for (uint32_t i = 0; i < points; ++i) sum += r[i] + 2 * g[i] + 3 * b[i];
  std::printf("checksum %.9g\n", sum);
}
