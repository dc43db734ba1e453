// `velmora lut`: the 3D LUT a display host gets from libvelmora for a
// frame, or for every frame or scene of an input, as text, .cube or CLF
// files.
#include <cctype>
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
#include "commands/output_set.h"
#include "commands/payload_header_check.h"
#include "commands/progress_line.h"
#include "render/lut_files.h"

namespace velmora_cli {

namespace {

using velmora_media::kNoPayload;

struct LutOptions : DisplayOptions {
  InputOptions input;
  std::string output;
  std::optional<size_t> frame;
  bool per_scene = false;
  bool dump = false;
  std::string format;   // text, cube, clf; empty: from the output's extension
  std::string encode = "linear";
  std::optional<unsigned> uniform;  // points per axis of a resampled uniform .cube
  bool force = false;
};

// Uniform tables up to what OpenColorIO reads (129 points per axis).
constexpr unsigned kLargestUniformSize = 129;

// The file's content for one LUT.
struct LutWriter {
  LutFormat format;
  Encoding encoding;
  std::string encoding_name;
  std::optional<unsigned> uniform;

  std::string operator()(const Lut& lut, const std::string& frame) const {
    // A file whose values are not the library's says so.
    const std::string description =
        encoding == Encoding::linear ? frame : frame + ", values " + encoding_name + "-encoded";
    if (uniform) return lut_uniform_cube(lut, *uniform, encoding, description);
    const Lut encoded = encoded_lut(lut, encoding);
    switch (format) {
      case LutFormat::cube:
        return lut_resolve_cube(encoded, description);
      case LutFormat::clf:
        return lut_clf(encoded, description);
      case LutFormat::text:
        break;
    }
    return lut_text(encoded, description);
  }
};

LutWriter lut_writer(const LutOptions& o) {
  std::optional<LutFormat> format = o.format.empty() ? lut_format_of(o.output) : parse_lut_format(o.format);
  if (!format) throw CommandError("--format " + o.format + ": the formats are text, cube and clf");
  const Encoding encoding = encoding_from_name(o.encode);
  if (o.uniform) {
    if (*o.uniform < 2 || *o.uniform > kLargestUniformSize)
      throw CommandError("--uniform " + std::to_string(*o.uniform) + ": a uniform table has 2 to " +
                         std::to_string(kLargestUniformSize) + " points per axis");
    if (!o.format.empty() && *format != LutFormat::cube)
      throw CommandError("--uniform writes a .cube file: leave out --format " + o.format);
    format = LutFormat::cube;
  }
  return LutWriter{*format, encoding, o.encode, o.uniform};
}

// The names an earlier `lut` run leaves in its directory.
bool is_lut_set_file(const std::string& name) {
  auto numbered_as = [&name](const std::string& prefix, size_t digits) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + digits) return false;
    for (size_t i = 0; i < digits; ++i)
      if (!std::isdigit(static_cast<unsigned char>(name[prefix.size() + i]))) return false;
    const std::string rest = name.substr(prefix.size() + digits);
    return rest == ".txt" || rest == ".cube" || rest == ".clf" || rest == ".curve.txt";
  };
  return numbered_as("frame_", 6) || numbered_as("scene_", 4);
}

// "frame_000042.txt", "scene_0003.cube".
std::string numbered(const char* prefix, size_t n, int digits, LutFormat format) {
  char name[48];
  std::snprintf(name, sizeof name, "%s_%0*zu%s", prefix, digits, n, lut_extension(format));
  return name;
}

// One LUT to write: the frame whose metadata it uses, and the file.
struct Job {
  size_t frame;
  std::string path;
  std::string description;
};

// "17^3 points", "33^3 points resampled uniformly".
std::string points_label(const LutOptions& o) {
  if (o.uniform) return std::to_string(*o.uniform) + "^3 points resampled uniformly";
  return std::to_string(o.grid) + "^3 points";
}

int run_lut(const LutOptions& o, Io& io) {
  const Display display = o.display();
  check_display(display);
  const LutWriter write_lut = lut_writer(o);
  const DecodedInput d = decode_input(load_input(o.input));
  check_payload_headers(d, o.force, io.err);
  const auto& t = d.input.timeline;
  if (t.frames.empty()) throw CommandError(d.input.name + ": no frames");
  if (o.frame && *o.frame >= t.frames.size())
    throw CommandError(d.input.name + ": no " + frame_label(*o.frame) + " (" + std::to_string(t.frames.size()) +
                       " frames)");
  const bool single_payload_input =
      d.input.kind == velmora_media::InputKind::hex || d.input.kind == velmora_media::InputKind::t35;
  if (o.frame && o.per_scene) throw UsageError("--per-scene writes a directory: leave out --frame");
  const bool to_file = o.frame.has_value() || single_payload_input ||
                       (t.frames.size() == 1 && !o.per_scene && names_a_file(o.output));
  if (to_file && o.per_scene) throw CommandError("--per-scene writes a directory, and " + d.input.name +
                                                 " holds one payload: name a LUT file without --per-scene");

  std::vector<Job> jobs;
  size_t without = 0;
  std::unique_ptr<OutputSet> set;
  if (to_file) {
    const size_t f = o.frame.value_or(0);
    if (t.frames[f].payload == kNoPayload) throw CommandError(d.input.name + ": " + frame_label(f) + " has no metadata");
    jobs.push_back({f, o.output, d.input.name + ", " + frame_label(f)});
  } else {
    check_set_directory_name(o.output, t.frames.size());
    set = std::make_unique<OutputSet>(o.output, is_lut_set_file);
    for (size_t f = 0; f < t.frames.size(); ++f) {
      if (t.frames[f].payload == kNoPayload) {
        ++without;
        continue;
      }
      if (o.per_scene) {
        const uint32_t scene = d.scene_of_frame[f];
        if (!jobs.empty() && d.scene_of_frame[jobs.back().frame] == scene) continue;
        jobs.push_back({f, set->path_of(numbered("scene", scene, 4, write_lut.format)),
                        d.input.name + ", scene " + std::to_string(scene) + " from " + frame_label(f)});
      } else {
        jobs.push_back({f, set->path_of(numbered("frame", f, 6, write_lut.format)), d.input.name + ", " + frame_label(f)});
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
    write_file_atomically(jobs[j].path, write_lut(*last, jobs[j].description));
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
  if (set) set->commit();

  if (without > 0)
    io.err << "velmora: warning: " << without << " frames come before any payload and get no LUT\n";
  if (to_file) {
    io.out << "LUT (" << points_label(o) << "): " << jobs[0].path << "\n";
    if (o.dump) io.out << "curve dump: " << dumps[0] << "\n";
  } else {
    io.out << jobs.size() << (o.per_scene ? " scene" : " frame") << " LUTs (" << points_label(o) << ") in "
           << set->target() << "/: " << std::filesystem::path(jobs.front().path).filename().string();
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
  add_display_options(*sub, *o);
  sub->add_option("-o,--output", o->output,
                  "The LUT file for a payload, a one-frame input or --frame; otherwise a directory (an existing "
                  "one, or a new one ending with /) for frame_NNNNNN.txt (or scene_NNNN.txt; .cube, .clf for "
                  "those formats) files")
      ->required();
  sub->add_option("--format", o->format,
                  "text (the default), cube (Resolve layout: 1D shaper onto the grid, then the 3D table) or clf "
                  "(Academy/ASC Common LUT Format); by default from the -o extension (.cube, .clf)");
  sub->add_option("--encode", o->encode,
                  "The transfer of the lattice values: linear (the library's, the default), srgb, or pq (1.0 = "
                  "the display peak)");
  sub->add_option("--uniform", o->uniform,
                  "Write a uniform K^3 .cube resampled from the LUT, for tools that read no shaper (2 to 129)");
  sub->add_option("--frame", o->frame, "Only this frame (presentation order, from 0)");
  sub->add_flag("--per-scene", o->per_scene, "One LUT per scene (runs of frames with the same metadata)");
  sub->add_flag("--dump", o->dump,
                "Also write the library's tone-curve dump (tmp_tonemap_dump_0000.txt beside the LUT file; "
                "NAME.curve.txt beside each LUT of a directory)");
  sub->add_flag("--force", o->force, "Use payloads whose header is not HDR10+ too (with a warning)");
  sub->callback([o, &io, &result] { result.status = run_lut(*o, io); });
}

}  // namespace velmora_cli
