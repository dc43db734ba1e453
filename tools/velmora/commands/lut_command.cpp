// `velmora lut`: the 3D LUT a display host gets from libvelmora for a
// frame, or for every frame or scene of an input, as text files.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "commands/command.h"
#include "commands/curve_dump.h"
#include "commands/decoded_frames.h"
#include "commands/host_block.h"
#include "commands/input_options.h"
#include "commands/lut_generation.h"
#include "commands/output_files.h"
#include "commands/progress_line.h"

namespace velmora_cli {

namespace {

using velmora_media::kNoPayload;

struct LutOptions {
  InputOptions input;
  float peak = 0.0f;
  float black = 0.0f;
  unsigned grid = 17;
  velmora::GridDesign grid_design = library_grid_design();
  std::string output;
  std::optional<size_t> frame;
  bool per_scene = false;
  bool dump = false;
};

// "frame_000042.txt", "scene_0003.txt".
std::string numbered(const char* prefix, size_t n, int digits) {
  char name[48];
  std::snprintf(name, sizeof name, "%s_%0*zu.txt", prefix, digits, n);
  return name;
}

// One LUT to write: the frame whose metadata it uses, and the file.
struct Job {
  size_t frame;
  std::string path;
  std::string description;
};

int run_lut(const LutOptions& o, Io& io) {
  const Display display{o.peak, o.black, static_cast<uint8_t>(o.grid), o.grid_design};
  check_display(display);
  const DecodedInput d = decode_input(load_input(o.input));
  const auto& t = d.input.timeline;
  if (t.frames.empty()) throw CommandError(d.input.name + ": no frames");
  if (o.frame && *o.frame >= t.frames.size())
    throw CommandError(d.input.name + ": no " + frame_label(*o.frame) + " (" + std::to_string(t.frames.size()) +
                       " frames)");
  const bool single_payload_input =
      d.input.kind == velmora_media::InputKind::hex || d.input.kind == velmora_media::InputKind::t35;
  const bool to_file = o.frame.has_value() || single_payload_input;
  if (to_file && o.per_scene) throw CommandError("--per-scene writes a directory: leave out --frame");

  std::vector<Job> jobs;
  size_t without = 0;
  if (to_file) {
    const size_t f = o.frame.value_or(0);
    if (t.frames[f].payload == kNoPayload) throw CommandError(d.input.name + ": " + frame_label(f) + " has no metadata");
    jobs.push_back({f, o.output, d.input.name + ", " + frame_label(f)});
  } else {
    ensure_directory(o.output);
    for (size_t f = 0; f < t.frames.size(); ++f) {
      if (t.frames[f].payload == kNoPayload) {
        ++without;
        continue;
      }
      if (o.per_scene) {
        const uint32_t scene = d.scene_of_frame[f];
        if (!jobs.empty() && d.scene_of_frame[jobs.back().frame] == scene) continue;
        jobs.push_back({f, o.output + "/" + numbered("scene", scene, 4),
                        d.input.name + ", scene " + std::to_string(scene) + " from " + frame_label(f)});
      } else {
        jobs.push_back({f, o.output + "/" + numbered("frame", f, 6), d.input.name + ", " + frame_label(f)});
      }
    }
    if (jobs.empty()) throw CommandError(d.input.name + ": no frame has metadata");
  }

  ProgressLine progress(io.err, io.err_is_terminal, "lut:", jobs.size());
  std::optional<Lut> last;
  size_t last_payload = kNoPayload;
  std::vector<std::string> dumps;
  for (size_t j = 0; j < jobs.size(); ++j) {
    const size_t payload = t.frames[jobs[j].frame].payload;
    const std::vector<uint8_t>& bytes = t.payloads[payload];
    const std::string where = d.input.name + ": " + frame_label(jobs[j].frame);
    if (bytes.size() > kHostPayloadCapacity)
      throw CommandError(where + ": the payload's " + std::to_string(bytes.size()) + " bytes exceed the " +
                         std::to_string(kHostPayloadCapacity) + " a host block holds");
    if (payload != last_payload) {
      try {
        last = generate_lut(bytes, display);
      } catch (const CommandError& e) {
        throw CommandError(where + ": " + e.what());
      }
      last_payload = payload;
    }
    write_file_atomically(jobs[j].path, lut_text(*last, jobs[j].description));
    if (o.dump) {
      std::filesystem::path out(jobs[j].path);
      const std::string dir = out.has_parent_path() ? out.parent_path().string() : ".";
      std::string dumped = write_curve_dump(d.payloads[payload].record, *last, dir);
      if (!to_file) {
        const std::string named = out.replace_extension(".curve.txt").string();
        std::filesystem::rename(dumped, named);
        dumped = named;
      }
      dumps.push_back(dumped);
    }
    progress.update(j + 1);
  }
  progress.finish();

  if (without > 0)
    io.err << "velmora: warning: " << without << " frames come before any payload and get no LUT\n";
  if (to_file) {
    io.out << "LUT (" << o.grid << "^3 points): " << jobs[0].path << "\n";
    if (o.dump) io.out << "curve dump: " << dumps[0] << "\n";
  } else {
    io.out << jobs.size() << (o.per_scene ? " scene" : " frame") << " LUTs (" << o.grid << "^3 points) in "
           << o.output << "/: " << std::filesystem::path(jobs.front().path).filename().string();
    if (jobs.size() > 1) io.out << " to " << std::filesystem::path(jobs.back().path).filename().string();
    io.out << "\n";
    if (o.dump) io.out << "curve dumps beside them: *.curve.txt\n";
  }
  return 0;
}

}  // namespace

void add_lut_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<LutOptions>();
  CLI::App* sub = app.add_subcommand(
      "lut", "Generate the 3D LUT libvelmora builds for a frame, or for every frame or scene into a directory");
  add_input_options(*sub, o->input);
  sub->add_option("--peak", o->peak, "The display's peak luminance, cd/m2 (above 0, at most 10000)")->required();
  sub->add_option("--black", o->black, "The display's black level, cd/m2 (at least 0, below the peak)")
      ->default_val(0.0f);
  sub->add_option("--grid", o->grid, "LUT points per axis, 2 to 17")->default_val(17)->check(CLI::Range(2, 17));
  add_grid_design_option(*sub, o->grid_design);
  sub->add_option("-o,--output", o->output,
                  "The LUT file for a payload or --frame; otherwise a directory for frame_NNNNNN.txt (or "
                  "scene_NNNN.txt) files")
      ->required();
  sub->add_option("--frame", o->frame, "Only this frame (presentation order, from 0)");
  sub->add_flag("--per-scene", o->per_scene, "One LUT per scene (runs of frames with the same metadata)");
  sub->add_flag("--dump", o->dump,
                "Also write the library's tone-curve dump (tmp_tonemap_dump_0000.txt beside the LUT file; "
                "NAME.curve.txt beside each LUT of a directory)");
  sub->callback([o, &io, &result] { result.status = run_lut(*o, io); });
}

}  // namespace velmora_cli
