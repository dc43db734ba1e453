// How far grid placement alone can go: searches grid shapes against the
// accuracy grid's goals on a sample of the picture fixtures' pixels, for
// displays of 100, 400 and 1000 cd/m2. Not a benchmark: a measuring
// program, behind the figures of the accuracy grid's design.
//
//   grid_design_search FILE...
//
// The shape (GRID_SEARCH_SHAPE):
//   shared    16 log cell widths spread over the cells, one profile for
//             every frame and channel (the default);
//   channels  such a profile per channel;
//   absolute  16 log densities over the whole 12-bit code range, the
//             points at equal shares of it from 0 to the frame's top.
// Knobs: GRID_SEARCH_N (17), GRID_SEARCH_DISPLAY (one display only),
// GRID_SEARCH_FRAME_STRIDE and _PIXEL_STRIDE (3 and 3: every third frame,
// one pixel in nine), GRID_SEARCH_START (comma list of parameters),
// GRID_SEARCH_STEP (0.3), GRID_SEARCH_SWEEPS (40).
//
// The objective is the goals' averaged mean against the custom grid's,
// with penalties where a display's mean above 100 cd/m2 of source light
// passes 0.97 of its bound (1.25 x the custom grid's, or 1.0), or its 99th
// percentile or largest difference passes 0.9 of the custom grid's. It
// moves one parameter at a time while that lowers the objective, halving
// the step when none does; it prints each sweep and, at the end, the
// figures of every display.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/decoded_frames.h"
#include "host/input_options.h"
#include "grid_shapes.h"
#include "render/delta_e_itp.h"
#include "render/frame_mapping.h"
#include "render/grid_error.h"
#include "support/parallel_jobs.h"
#include "render/picture_input.h"
#include "render/picture_source.h"

using namespace velmora_cli;

namespace {

constexpr unsigned kThreads = 12;

double knob(const char* name, double fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atof(text) : fallback;
}

std::vector<double> knob_list(const char* name) {
  std::vector<double> v;
  for (const char* p = std::getenv(name); p != nullptr && *p != 0;) {
    char* end = nullptr;
    v.push_back(std::strtod(p, &end));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  return v;
}

// The sampled pixels of one frame: their codes, the per-point steps'
// result as ICtCp, and their source light level.
struct FrameSample {
  std::shared_ptr<const FrameMapping> mapping;
  std::vector<float> codes;
  std::vector<Ictcp> reference;
  std::vector<uint8_t> level;
};

// One file at one display, with the custom grid's figures.
struct Case {
  std::string file;
  float peak = 0;
  uint8_t n = 0;
  std::vector<FrameSample> frames;
  double custom_mean = 0, custom_above_100 = 0, custom_p99 = 0, custom_max = 0;
};

LevelFigures evaluate(const Case& c, const GridChoice& grid_of) {
  LevelFigures total;
  for (const FrameSample& s : c.frames) {
    const LutLookup lookup(lut_through_steps(*s.mapping, grid_of(*s.mapping)));
    const size_t count = s.reference.size();
    std::vector<LevelFigures> parts(kThreads);
    run_parallel(kThreads, kThreads, [&](size_t p) {
      const size_t a = count * p / kThreads, b = count * (p + 1) / kThreads;
      std::vector<float> out(3 * (b - a));
      lookup.apply_rgb(&s.codes[3 * a], out.data(), b - a);
      for (size_t i = a; i < b; ++i) {
        const float* o = &out[3 * (i - a)];
        const float cd_m2[3] = {o[0] * c.peak, o[1] * c.peak, o[2] * c.peak};
        parts[p].add(delta_e_itp(ictcp_of_p3(cd_m2), s.reference[i]), static_cast<LightLevel>(s.level[i]));
      }
    });
    for (const LevelFigures& part : parts) total.merge(part);
  }
  return total;
}

std::vector<Case> load_cases(const std::vector<std::string>& files, const std::vector<float>& peaks, uint8_t n) {
  const auto frame_stride = static_cast<size_t>(knob("GRID_SEARCH_FRAME_STRIDE", 3));
  const auto pixel_stride = static_cast<int>(knob("GRID_SEARCH_PIXEL_STRIDE", 3));
  static std::vector<std::unique_ptr<DecodedInput>> inputs;  // the mappings refer to them
  std::vector<Case> cases;
  for (const std::string& file : files) {
    InputOptions input;
    input.path = file;
    inputs.push_back(std::make_unique<DecodedInput>(decode_input(load_input(input))));
    for (float peak : peaks) {
      Case c;
      c.file = file;
      c.peak = peak;
      c.n = n;
      FrameMappings mappings(*inputs.back(), Display{peak, 0.0f, n, velmora::GridDesign::custom});
      PictureSource source(file, 6, "the grid search");
      Picture picture;
      for (size_t frame = 0; source.next(&picture); ++frame) {
        std::shared_ptr<const FrameMapping> mapping = mappings.of_frame(frame);
        if (!mapping || frame % frame_stride != 0) continue;
        FrameSample s;
        s.mapping = mapping;
        std::vector<float> row(3 * static_cast<size_t>(picture.width));
        for (int y = 0; y < picture.height; y += pixel_stride) {
          picture_codes(picture, y, 0, picture.width, row.data());
          for (int x = (y / pixel_stride) % pixel_stride; x < picture.width; x += pixel_stride)
            s.codes.insert(s.codes.end(), &row[3 * x], &row[3 * x + 3]);
        }
        const size_t count = s.codes.size() / 3;
        std::vector<float> exact = s.codes;
        map_codes(*mapping, Mapping::exact, exact.data(), count);
        for (size_t i = 0; i < count; ++i) {
          const float cd_m2[3] = {exact[3 * i] * peak, exact[3 * i + 1] * peak, exact[3 * i + 2] * peak};
          s.reference.push_back(ictcp_of_p3(cd_m2));
          s.level.push_back(static_cast<uint8_t>(source_light_level(&s.codes[3 * i])));
        }
        c.frames.push_back(std::move(s));
      }
      const LevelFigures custom = evaluate(c, custom_grid_of);
      c.custom_mean = custom.all.mean();
      c.custom_above_100 = custom.level[kAbove100].mean();
      c.custom_p99 = custom.all.percentile_99();
      c.custom_max = custom.all.max();
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

struct Score {
  double mean_ratio = 0, p99_ratio = 0, penalty = 0;
  std::vector<double> above_100;  // per case, against its bound
  double objective() const { return mean_ratio + penalty; }
};

Score score(const std::vector<Case>& cases, const GridShape& shape, bool verbose = false) {
  Score s;
  double mean = 0, custom_mean = 0, p99 = 0, custom_p99 = 0;
  for (const Case& c : cases) {
    const LevelFigures f = evaluate(c, [&](const FrameMapping& m) {
      return grid_from_codes(m, shape(m, c.n, m.lut.grid.points[c.n - 1][0]));
    });
    mean += f.all.mean();
    custom_mean += c.custom_mean;
    p99 += f.all.percentile_99();
    custom_p99 += c.custom_p99;
    const double bound = std::max(1.25 * c.custom_above_100, 1.0);
    s.above_100.push_back(f.level[kAbove100].mean() / bound);
    s.penalty += 4 * std::max(0.0, s.above_100.back() - 0.97);
    s.penalty += 4 * std::max(0.0, f.all.percentile_99() / c.custom_p99 - 0.9);
    s.penalty += 4 * std::max(0.0, f.all.max() / c.custom_max - 0.9);
    if (verbose)
      std::printf("  %s, %g cd/m2, N %u: mean %.3f (custom %.3f), p99 %.2f (%.2f), max %.1f (%.1f), "
                  "above 100 %.3f (bound %.3f)\n",
                  c.file.c_str(), static_cast<double>(c.peak), c.n, f.all.mean(), c.custom_mean,
                  f.all.percentile_99(), c.custom_p99, f.all.max(), c.custom_max, f.level[kAbove100].mean(), bound);
  }
  s.mean_ratio = mean / custom_mean;
  s.p99_ratio = p99 / custom_p99;
  return s;
}

void print(const char* what, const std::vector<double>& v, const Score& s) {
  std::printf("%s: objective %.4f, mean %.4f, p99 %.4f; above 100 against the bound:", what, s.objective(),
              s.mean_ratio, s.p99_ratio);
  for (double a : s.above_100) std::printf(" %.2f", a);
  std::printf("; parameters");
  for (size_t i = 0; i < v.size(); ++i) std::printf("%s%.3f", i ? "," : " ", v[i]);
  std::printf("\n");
  std::fflush(stdout);
}

void search(const std::vector<Case>& cases, std::vector<double> v,
            const std::function<GridShape(const std::vector<double>&)>& make) {
  Score best = score(cases, make(v));
  print("start", v, best);
  double step = knob("GRID_SEARCH_STEP", 0.3);
  const int sweeps = static_cast<int>(knob("GRID_SEARCH_SWEEPS", 40));
  for (int sweep = 0; sweep < sweeps && step >= 0.02; ++sweep) {
    bool moved = false;
    for (size_t k = 0; k < v.size(); ++k)
      for (double dir : {1.0, -1.0}) {
        std::vector<double> t = v;
        t[k] += dir * step;
        const Score s = score(cases, make(t));
        if (s.objective() < best.objective()) {
          best = s;
          v = t;
          moved = true;
          break;
        }
      }
    char what[48];
    std::snprintf(what, sizeof what, "sweep %d, step %.3f", sweep, step);
    print(what, v, best);
    if (!moved) step *= 0.5;
  }
  score(cases, make(v), true);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  const char* shape_name = std::getenv("GRID_SEARCH_SHAPE");
  const std::string shape = shape_name != nullptr ? shape_name : "shared";
  const auto n = static_cast<uint8_t>(knob("GRID_SEARCH_N", 17));
  std::vector<float> displays = {100, 400, 1000};
  if (std::getenv("GRID_SEARCH_DISPLAY") != nullptr)
    displays = {static_cast<float>(knob("GRID_SEARCH_DISPLAY", 100))};
  const std::vector<Case> cases = load_cases(files, displays, n);
  std::vector<double> start = knob_list("GRID_SEARCH_START");
  // From the accuracy grid's own form (steps shrinking by a constant
  // ratio), or a flat density.
  const double shrink = std::log(0.963);
  if (shape == "absolute") {
    if (start.empty()) start.assign(kShapeKnots + 1, 0.0);
    search(cases, start, absolute_density);
  } else if (shape == "channels") {
    if (start.empty())
      for (size_t i = 0; i < 3 * kShapeKnots; ++i) start.push_back(shrink * static_cast<double>(i % kShapeKnots));
    search(cases, start, per_channel);
  } else {
    if (start.empty())
      for (size_t i = 0; i < kShapeKnots; ++i) start.push_back(shrink * static_cast<double>(i));
    search(cases, start, knotted_widths);
  }
  return 0;
}
