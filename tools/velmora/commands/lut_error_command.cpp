// `velmora lut-error`: how far the library's interpolated LUT lies from the
// per-point steps it samples, as ΔE_ITP over an input's pixels (or over the
// code cube for a payload alone), and what a uniform grid of the same size
// would give.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/command.h"
#include "host/input_options.h"
#include "support/output_files.h"
#include "support/progress_line.h"
#include "render/delta_e_itp.h"
#include "support/interruption.h"
#include "support/parallel_jobs.h"
#include "render/picture_input.h"
#include "render/png_picture.h"
#include "commands/subcommands.h"

namespace velmora_cli {

namespace {

// Measures how far colours looked up in a frame's LUT land from the same colours taken through the
// exact steps, and reports the differences as text, JSON and optionally a grey picture.
// run_lut_error checks the options, decodes the metadata, then samples either every pixel of the
// pictures or a regular lattice of codes. Both paths split the work into bands, let measure fill
// one BandFigures per band in parallel, and merge them into one ErrorFigures afterwards, so the
// workers share no totals. The printing functions only read that merged result, so they must run
// after the measurement.
struct LutErrorOptions {
  Display display;
  InputOptions input;
  // Empty means every frame of a picture input, but frame 0 for a payload alone.
  std::optional<size_t> frame;
  // Empty means no map is gathered or written.
  std::string map;
  bool compare_uniform = false;
  // Read only on the picture path; a payload alone ignores it.
  bool assume_pq = false;
  unsigned threads = 0;
  std::string format = "text";
};

constexpr int kBandRows = 32;
// Samples per axis of the code cube, at the centres of equal steps.
constexpr int kCubeSamples = 96;
// The map's white: differences at or above this.
constexpr double kMapTop = 5.0;

// The two LUTs under test for one frame.
struct FrameLuts {
  std::shared_ptr<const FrameMapping> frame;
  std::unique_ptr<LutLookup> uniform;
};

// One per band, written by a single job, so adding a point needs no lock.
struct BandFigures {
  LevelFigures library, uniform;
};

// Differences of `count` code triples; `map` (when given) gets the
// library's difference per point.
void measure(const FrameLuts& luts, const float* codes, size_t count, BandFigures* out, float* map) {
  const float peak = luts.frame->params.max_luminance;
  // library is copied from exact while that still holds the source codes; map_codes overwrites
  // exact on the next line, so the copy can't move below it.
  std::vector<float> exact(codes, codes + 3 * count), library(exact), uniform;
  map_codes(*luts.frame, Mapping::exact, exact.data(), count);
  luts.frame->lookup.apply_rgb(library.data(), library.data(), count);
  if (luts.uniform) {
    uniform.assign(codes, codes + 3 * count);
    luts.uniform->apply_rgb(uniform.data(), uniform.data(), count);
  }
  // Mapped values are relative to the display's peak, while the difference is taken on absolute
  // light: 0.5 on a 1000 cd/m2 display becomes 500 cd/m2.
  auto absolute = [peak](const float* v) {
    const float cd_m2[3] = {v[0] * peak, v[1] * peak, v[2] * peak};
    return ictcp_of_p3(cd_m2);
  };
  for (size_t i = 0; i < count; ++i) {
    const LightLevel level = source_light_level(codes + 3 * i);
    const Ictcp reference = absolute(&exact[3 * i]);
    const double d = delta_e_itp(absolute(&library[3 * i]), reference);
    out->library.add(d, level);
    // Keeps the larger of the stored and the new difference, so over several frames the map holds
    // each pixel's worst case. It relies on the map starting at 0.
    if (map != nullptr) map[i] = std::fmax(map[i], static_cast<float>(d));
    // Same reference and level as the library's figure, so both tables count the same points.
    // Without a uniform LUT the vector is empty and must not be indexed.
    if (luts.uniform) out->uniform.add(delta_e_itp(absolute(&uniform[3 * i]), reference), level);
  }
}

FrameLuts frame_luts(std::shared_ptr<const FrameMapping> frame, bool with_uniform) {
  FrameLuts luts;
  // Must come before the move below, which leaves the frame pointer null while this line still
  // reads through it.
  if (with_uniform) luts.uniform = std::make_unique<LutLookup>(lut_through_steps(*frame, uniform_grid(frame->lut)));
  luts.frame = std::move(frame);
  return luts;
}

void print_figures(std::ostream& out, const std::string& grid, const LevelFigures& f) {
  char line[160];
  auto row = [&](const std::string& name, const std::string& level, const ErrorFigures& e) {
    std::snprintf(line, sizeof line, "%-14s %-16s %10llu %8.3f %8.3f %8.3f\n", name.c_str(), level.c_str(),
                  static_cast<unsigned long long>(e.count()), e.mean(), e.percentile_99(), e.max());
    out << line;
  };
  row(grid, "all", f.all);
  // The grid's name stands only on the "all" row; the level rows leave that column blank.
  for (int l = 0; l < kLightLevels; ++l) row("", light_level_name(l), f.level[l]);
}

// What the measurement gathers: the figures of the library's grid and of
// the uniform one, the frames measured, and the --map picture.
struct ErrorFigures {
  LevelFigures library, uniform;
  // Frames that were actually mapped and compared; frames skipped for lack of metadata don't
  // count. The code cube counts as 1.
  size_t measured = 0;
  int map_width = 0, map_height = 0;
  std::vector<float> map;
  // Called after the parallel run has returned, from one thread. Merging uniform does no harm when
  // it wasn't compared, since the bands' figures are then empty.
  void add(const std::vector<BandFigures>& bands) {
    for (const BandFigures& b : bands) {
      library.merge(b.library);
      uniform.merge(b.uniform);
    }
  }
};

// A payload alone: kCubeSamples^3 points of the code cube.
void measure_code_cube(const LutErrorOptions& o, const DecodedInput& metadata, FrameMappings& mappings,
                       unsigned threads, ErrorFigures& e) {
  const size_t frame = o.frame.value_or(0);
  auto mapping = mappings.of_frame(frame);
  // With a payload alone there is no other frame to fall back on, so missing metadata is an error
  // here, where the picture path skips the frame.
  if (!mapping) throw CommandError(metadata.input.info.name + ": " + frame_label(frame) + " has no metadata");
  const FrameLuts luts = frame_luts(mapping, o.compare_uniform);
  std::vector<BandFigures> bands(kCubeSamples);
  // Each job takes one blue value and its 96 * 96 = 9216 red and green pairs, and writes only its
  // own entry of bands.
  run_parallel(bands.size(), threads, [&](size_t b) {
    InterruptionWatch::check();
    std::vector<float> codes;
    // Samples sit half a step in from the ends: the first is at 0.5 steps and the last at 95.5, so
    // neither code 0 nor the largest code is itself sampled.
    const float step = static_cast<float>(kLargestGridCode) / kCubeSamples;
    for (int g = 0; g < kCubeSamples; ++g)
      for (int r = 0; r < kCubeSamples; ++r) {
        codes.push_back((static_cast<float>(r) + 0.5f) * step);
        codes.push_back((static_cast<float>(g) + 0.5f) * step);
        codes.push_back((static_cast<float>(b) + 0.5f) * step);
      }
    measure(luts, codes.data(), codes.size() / 3, &bands[b], nullptr);
  });
  e.add(bands);
  e.measured = 1;
}

// Every pixel of every frame with metadata (or of --frame).
void measure_pictures(const LutErrorOptions& o, const DecodedInput& metadata, FrameMappings& mappings,
                      unsigned threads, Io& io, ErrorFigures& e) {
  const size_t frames = metadata.input.timeline.frames.size();
  PictureSource source(o.input.path, static_cast<int>(threads));
  const size_t wanted = o.frame ? 1 : frames;
  ProgressLine progress(io.err, io.err_is_terminal, "lut-error:", wanted);
  Picture picture;
  // f numbers every picture read, including the skipped ones, because it must match the metadata's
  // frame numbers. The count is tested before next, so with --frame 2 pictures 0 and 1 are read
  // and dropped, 2 is measured, and no further picture is read.
  for (size_t f = 0; e.measured < wanted && source.next(&picture); ++f) {
    // Comes after the first picture has been read but before the --frame filter, so the warning
    // doesn't depend on which frame is wanted.
    if (f == 0) warn_of_assumptions(source, o.assume_pq, io);
    if (o.frame && f != *o.frame) continue;
    InterruptionWatch::check();
    auto mapping = mappings.of_frame(f);
    if (!mapping) continue;
    const FrameLuts luts = frame_luts(mapping, o.compare_uniform);
    if (!o.map.empty()) {
      // Sized by the first measured frame, which need not be the first picture.
      if (e.map.empty()) {
        e.map_width = picture.width;
        e.map_height = picture.height;
        e.map.assign(static_cast<size_t>(e.map_width) * e.map_height, 0.0f);
      }
      // The map is indexed by pixel position, so all measured frames must share one size. Without
      // --map a change of size is allowed.
      if (picture.width != e.map_width || picture.height != e.map_height)
        throw CommandError(metadata.input.info.name + ": the picture size changes at " + frame_label(f));
    }
    // Rounds up so a short last band is kept: 1080 rows give (1080 + 31) / 32 = 34 bands, the last
    // covering rows 1056 to 1079.
    std::vector<BandFigures> bands(static_cast<size_t>((picture.height + kBandRows - 1) / kBandRows));
    run_parallel(bands.size(), threads, [&](size_t b) {
      InterruptionWatch::check();
      std::vector<float> codes(3 * static_cast<size_t>(picture.width));
      const int y0 = static_cast<int>(b) * kBandRows, y1 = std::min(y0 + kBandRows, picture.height);
      for (int y = y0; y < y1; ++y) {
        picture_codes(picture, y, 0, picture.width, codes.data());
        // Bands cover separate rows, so the jobs write to the shared map without overlapping.
        float* map_row = e.map.empty() ? nullptr : &e.map[static_cast<size_t>(y) * picture.width];
        measure(luts, codes.data(), static_cast<size_t>(picture.width), &bands[b], map_row);
      }
    });
    e.add(bands);
    ++e.measured;
    progress.update(e.measured);
  }
  progress.finish();
  // Also reached when the frame asked for has no metadata: the loop then reads on to the end
  // without measuring anything.
  if (e.measured == 0) throw CommandError(metadata.input.info.name + ": no frame with metadata and a picture");
}

// Scales linearly and clips at kMapTop: a difference of 2.5 gives 127.5, rounded to 128, and 5 or
// more gives 255.
void write_error_map(const std::string& path, const ErrorFigures& e) {
  std::vector<uint8_t> grey(e.map.size());
  for (size_t i = 0; i < e.map.size(); ++i)
    grey[i] = static_cast<uint8_t>(std::lround(255.0 * std::fmin(e.map[i] / kMapTop, 1.0)));
  write_file_atomically(path, png_grey(grey.data(), e.map_width, e.map_height));
}

void print_lut_error(const LutErrorOptions& o, const DecodedInput& metadata, bool pictures, const ErrorFigures& e,
                     std::ostream& out) {
  char head[200];
  // The strings built inside the call live until the statement ends, so their c_str() pointers
  // stay valid while snprintf reads them.
  std::snprintf(head, sizeof head, "%s: %s, display %g cd/m2 (black %g), %u^3 LUT, %s grid%s\n",
                metadata.input.info.name.c_str(),
                pictures ? (std::to_string(e.measured) + " frames, every pixel").c_str()
                         : (std::to_string(kCubeSamples) + "^3 points of the code cube").c_str(),
                static_cast<double>(o.display.peak), static_cast<double>(o.display.black), o.display.grid_size,
                velmora::grid_design_name(o.display.grid_design),
                o.display.mode == velmora::PictureMode::enhanced ? ", enhanced picture" : "");
  out << head << "ΔE_ITP of the interpolated LUT against the per-point steps\n";
  // The column widths must match those of the rows in print_figures, or the headings drift from
  // their numbers.
  std::snprintf(head, sizeof head, "%-14s %-16s %10s %8s %8s %8s\n", "grid", "source level", "points", "mean", "p99",
                "max");
  out << head;
  print_figures(out, "library", e.library);
  if (o.compare_uniform) print_figures(out, "uniform", e.uniform);
  if (!e.map.empty()) out << "map: " << o.map << " (black 0, white ΔE_ITP " << kMapTop << " or more)\n";
}

// The same figures by name: one entry per row of the text, ΔE_ITP in the
// key names.
nlohmann::ordered_json figures_json(const LevelFigures& f) {
  using nlohmann::ordered_json;
  // Takes the figures as auto because at this point ErrorFigures names the struct above, which has
  // no count() or mean().
  auto entry = [](const char* level, const auto& e) {
    ordered_json j;
    j["source_level"] = level;
    j["points"] = e.count();
    j["mean_delta_e_itp"] = e.mean();
    j["p99_delta_e_itp"] = e.percentile_99();
    j["max_delta_e_itp"] = e.max();
    return j;
  };
  ordered_json rows = ordered_json::array({entry("all", f.all)});
  for (int l = 0; l < kLightLevels; ++l) rows.push_back(entry(light_level_name(l), f.level[l]));
  return rows;
}

void print_lut_error_json(const LutErrorOptions& o, const DecodedInput& metadata, bool pictures,
                          const ErrorFigures& e, std::ostream& out) {
  nlohmann::ordered_json j;
  j["input"] = metadata.input.info.name;
  j["measured_over"] = pictures ? "pixels" : "code cube";
  j["frames_measured"] = e.measured;
  // Values that don't apply are written as null rather than left out, so the object has the same
  // keys for every input; uniform and map below follow the same rule.
  j["code_cube_samples_per_axis"] = pictures ? nlohmann::ordered_json() : nlohmann::ordered_json(kCubeSamples);
  j["display_peak_cd_m2"] = o.display.peak;
  j["display_black_cd_m2"] = o.display.black;
  j["grid_size"] = o.display.grid_size;
  j["grid_design"] = velmora::grid_design_name(o.display.grid_design);
  j["mode"] = velmora::picture_mode_name(o.display.mode);
  j["library"] = figures_json(e.library);
  j["uniform"] = o.compare_uniform ? figures_json(e.uniform) : nlohmann::ordered_json();
  j["map"] = e.map.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(o.map);
  out << j.dump(2) << "\n";
}

int run_lut_error(const LutErrorOptions& o, Io& io) {
  const Display display = o.display;
  check_display(display);
  // The comparison is exact, so a name ending in .PNG is refused too.
  if (!o.map.empty() && std::filesystem::path(o.map).extension() != ".png")
    throw UsageError("--map " + o.map + ": the map is a PNG picture; name it .png");
  // The path is used twice, for the metadata and again by PictureSource, which a pipe could not
  // serve. A path that doesn't exist passes here and is left to load_input.
  if (!o.input.path.empty()) {
    std::error_code error;
    if (std::filesystem::exists(o.input.path, error) && !std::filesystem::is_regular_file(o.input.path, error))
      throw CommandError(o.input.path + ": not a regular file; pictures are read from files");
  }
  const DecodedInput metadata = decode_input(load_input(o.input));
  using velmora_media::InputKind;
  const InputKind kind = metadata.input.info.kind;
  // Defined by exclusion: any kind other than these three is treated as having pictures.
  const bool pictures = kind != InputKind::hex && kind != InputKind::t35 && kind != InputKind::json;
  if (pictures) check_picture_input(o.input.path);
  const size_t frames = metadata.input.timeline.frames.size();
  if (frames == 0) throw CommandError(metadata.input.info.name + ": no frames");
  if (o.frame && *o.frame >= frames)
    throw CommandError(metadata.input.info.name + ": no " + frame_label(*o.frame) + " (" + std::to_string(frames) +
                       " frames)");
  if (!pictures && !o.map.empty()) throw CommandError("--map needs an input with pictures");
  // Checked before the measurement, so an unsuitable target is refused before the long work rather
  // than after it.
  if (!o.map.empty()) refuse_to_replace_non_regular(o.map);
  const unsigned threads = bounded_threads(o.threads);
  FrameMappings mappings(metadata, display);
  ErrorFigures figures;
  if (pictures)
    measure_pictures(o, metadata, mappings, threads, io, figures);
  else
    measure_code_cube(o, metadata, mappings, threads, figures);
  // Written before the figures are printed, so if writing throws, no figures appear.
  if (!figures.map.empty()) write_error_map(o.map, figures);
  if (o.format == "json")
    print_lut_error_json(o, metadata, pictures, figures, io.out);
  else
    print_lut_error(o, metadata, pictures, figures, io.out);
  return 0;
}

}  // namespace

void add_lut_error_command(CLI::App& app, Io& io, CommandResult& result) {
  // Shared with the callback below, because parsing fills the options only after this function has
  // returned. io and result are captured by reference and must outlive the parse.
  auto o = std::make_shared<LutErrorOptions>();
  CLI::App* sub = app.add_subcommand(
      "lut-error", "How far the interpolated LUT lies from the library's per-point steps, as ΔE_ITP");
  add_input_options(*sub, o->input);
  add_display_options(*sub, o->display);
  sub->add_option("--frame", o->frame, "Only this frame (presentation order, from 0)")
      ->check(frame_number());
  sub->add_option("--map", o->map, "A grey PNG of the largest difference at each pixel");
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->add_flag("--compare-uniform", o->compare_uniform,
                "Also a LUT of the same size on a uniform grid to the same top code");
  sub->add_option("--threads", o->threads, "Threads (0: one per core; at most one per core)")->default_val(0);
  sub->add_option("--format", o->format, "text (the default) or json: the same figures as one JSON object")
      ->check(CLI::IsMember({"text", "json"}));
  sub->callback([o, &io, &result] { result.status = run_lut_error(*o, io); });
}

}  // namespace velmora_cli
