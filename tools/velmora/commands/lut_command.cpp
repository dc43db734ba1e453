// `velmora lut`: the 3D LUT a display host gets from libvelmora for a
// frame, or for every frame or scene of an input, as text, .cube or CLF
// files.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/curve_dump.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/host_block.h"
#include "host/input_options.h"
#include "host/lut_generation.h"
#include "support/output_files.h"
#include "support/output_set.h"
#include "host/payload_header_check.h"
#include "render/lut_files.h"
#include "render/hdr10_static_record.h"

namespace velmora_cli {

namespace {

// The settings of one run, bound to the command line in add_lut_command and only read after that.
// lut_writer turns format, encode and uniform into one LutWriter, while LutSink uses frame,
// per_scene and output to choose between a single file and a directory of files.
struct LutOptions {
  Display display;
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
  const LutFormat* format;
  Encoding encoding;
  std::string encoding_name;
  std::optional<unsigned> uniform;

  // A uniform table is resampled from the LUT as generated, with the encoding handed to the
  // resampler. The other path encodes the lattice values first and then lets the format write
  // them. The encoding is named in the description unless it is linear.
  std::string operator()(const Lut& lut, const std::string& frame) const {
    // A file whose values are not the library's says so.
    const std::string description =
        encoding == Encoding::linear ? frame : frame + ", values " + encoding_name + "-encoded";
    if (uniform) return lut_uniform_cube(lut, *uniform, encoding, description);
    return format->write(encoded_lut(lut, encoding), description);
  }
};

// Resolves the options to one writer before any input is read, so a bad combination fails without
// output. An empty --format falls back to the output's extension; a name that is not known gives a
// null format, refused below before anything uses it.
LutWriter lut_writer(const LutOptions& o) {
  const LutFormat* format = o.format.empty() ? &lut_format_of(o.output) : lut_format_named(o.format);
  // Options that do not fit together are usage errors (exit status 2).
  if (format == nullptr) throw UsageError("--format " + o.format + ": the formats are text, cube and clf");
  const Encoding encoding = encoding_from_name(o.encode);
  if (o.uniform) {
    if (*o.uniform < 2 || *o.uniform > kLargestUniformSize)
      throw UsageError("--uniform " + std::to_string(*o.uniform) + ": a uniform table has 2 to " +
                       std::to_string(kLargestUniformSize) + " points per axis");
    if (!o.format.empty() && format != &cube_lut_format())
      throw UsageError("--uniform writes a .cube file: leave out --format " + o.format);
    // Replaces whatever the extension suggested, so numbered files in a directory get the .cube
    // extension that matches their content.
    format = &cube_lut_format();
  }
  return LutWriter{format, encoding, o.encode, o.uniform};
}

// The names an earlier `lut` run leaves in its directory.
bool is_lut_set_file(const std::string& name) {
  auto numbered_as = [&name](const std::string& prefix, size_t digits) {
    // The length test comes first so that the digit loop cannot index past the end of a short
    // name.
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + digits) return false;
    for (size_t i = 0; i < digits; ++i)
      if (!std::isdigit(static_cast<unsigned char>(name[prefix.size() + i]))) return false;
    const std::string rest = name.substr(prefix.size() + digits);
    // What follows the digits must match in full: frame_000042.curve.txt leaves ".curve.txt" and
    // belongs to a set, while frame_000042.txt.bak leaves ".txt.bak" and does not.
    return rest == ".txt" || rest == ".cube" || rest == ".clf" || rest == ".curve.txt";
  };
  return numbered_as("frame_", 6) || numbered_as("scene_", 4);
}

// "frame_000042.txt", "scene_0003.cube".
std::string numbered(const char* prefix, size_t n, int digits, const LutFormat& format) {
  char name[48];
  std::snprintf(name, sizeof name, "%s_%0*zu%s", prefix, digits, n, format.extension);
  return name;
}

// "17^3 points", "33^3 points resampled uniformly".
std::string points_label(const LutOptions& o) {
  if (o.uniform) return std::to_string(*o.uniform) + "^3 points resampled uniformly";
  return std::to_string(o.display.grid_size) + "^3 points";
}

// LUTs written as the frames come: one frame's (reading stops once it is
// out), or each frame's or scene's into a set. Whether a lone frame goes
// to a file or a set is known at the second frame or at the end.
class LutSink : public velmora_media::FrameSink {
 public:
  // Keeps references to the options, display and writer, so all three must outlive the sink;
  // run_lut holds them as locals declared before it.
  LutSink(const LutOptions& o, const Display& display, const LutWriter& write_lut, std::string name)
      : o_(o), display_(display), write_lut_(write_lut), name_(std::move(name)) {}

  // With --frame, every other frame is passed over. Otherwise frame 0 is held back, frame 1
  // settles that the output is a set and releases frame 0 into it, and later frames go straight to
  // take(). An input that ends after frame 0 leaves it held for finish().
  void frame(const velmora_media::StreamFrame& f) override {
    // Runs ahead of every early return, so the counter sees the frames in sequence even when no
    // LUT is made for them.
    const uint32_t scene = scenes_.scene_of(f);
    if (o_.frame) {
      if (f.number != *o_.frame) return;
      write_single(f);
      throw velmora_media::StopReading{};
    }
    if (counting_only_) return;
    if (f.number == 0) {
      first_ = f;
      first_scene_ = scene;
      return;
    }
    if (f.number == 1) {
      open_set();
      // Frame 0 goes out before frame 1, which keeps the first and last file names and the
      // once-per-scene test in frame order.
      if (!counting_only_) take(*first_, first_scene_);
      first_.reset();
      if (counting_only_) return;
    }
    take(f, scene);
  }

  // Ends the run and says what was written; throws CommandError.
  void finish(const StreamedInput& in, std::ostream& out, std::ostream& err) {
    if (in.frames == 0) throw CommandError(name_ + ": no frames");
    if (o_.frame && !single_written_)
      throw CommandError(name_ + ": no " + frame_label(*o_.frame) + " (" + std::to_string(in.frames) + " frames)");
    // Still held only if no second frame came, as frame 1 clears it.
    if (first_) {
      const bool single_payload_input =
          in.info.kind == velmora_media::InputKind::hex || in.info.kind == velmora_media::InputKind::t35;
      // A hex or .t35 input goes to a file whatever the output is called. For a one-frame video,
      // out.cube gives a file and out/ a set, and --per-scene rules out the file.
      const bool to_file = single_payload_input || (!o_.per_scene && names_a_file(o_.output));
      // Only a single-payload input can get here, since the other way to a file already requires
      // that --per-scene is absent.
      if (to_file && o_.per_scene)
        throw CommandError("--per-scene writes a directory, and " + name_ +
                           " holds one payload: name a LUT file without --per-scene");
      if (to_file) {
        write_single(*first_);
      } else {
        open_set();
        if (!counting_only_) take(*first_, first_scene_);
      }
      first_.reset();
    }
    // The count is final by now, so the message can give the real number of frames.
    if (counting_only_) check_set_directory_name(o_.output, in.frames);
    // Checked before the commit, so a set with nothing in it is not committed.
    if (set_ && written_ == 0) throw CommandError(name_ + ": no frame has metadata");
    if (set_) set_->commit();

    if (without_ > 0) err << "velmora: warning: " << without_ << " frames come before any payload and get no LUT\n";
    if (single_written_) {
      out << "LUT (" << points_label(o_) << "): " << o_.output << "\n";
      if (o_.dump) out << "curve dump: " << first_dump_ << "\n";
    } else {
      out << written_ << (o_.per_scene ? " scene" : " frame") << " LUTs (" << points_label(o_) << ") in "
          << set_->target() << "/: " << first_file_;
      if (written_ > 1) out << " to " << last_file_;
      out << "\n";
      if (o_.dump) out << "curve dumps beside them: *.curve.txt\n";
    }
  }

 private:
  // Either creates the set or switches to counting only, so callers must test counting_only_
  // before calling take(), which uses set_.
  void open_set() {
    // A file name for a set: only the count is wanted, for the message.
    if (names_a_file(o_.output)) {
      counting_only_ = true;
      return;
    }
    // When frame 1 opens the set the total is not known yet, but two frames have arrived.
    check_set_directory_name(o_.output, 2);
    set_ = std::make_unique<OutputSet>(o_.output, is_lut_set_file);
  }

  void write_single(const velmora_media::StreamFrame& f) {
    if (!f.payload) throw CommandError(name_ + ": " + frame_label(f.number) + " has no metadata");
    write(f, o_.output, name_ + ", " + frame_label(f.number), true);
    single_written_ = true;
  }

  // Writes a frame's LUT into the open set. Frames without a payload are only counted, for the
  // warning in finish(). With --per-scene, a scene's LUT comes from its first frame that has a
  // payload.
  void take(const velmora_media::StreamFrame& f, uint32_t scene) {
    if (!f.payload) {
      ++without_;
      return;
    }
    if (o_.per_scene) {
      // last_scene_ starts at 0, so without the written_ test scene 0 would look already written
      // and get no file.
      if (written_ > 0 && scene == last_scene_) return;
      last_scene_ = scene;
      write(f, set_->path_of(numbered("scene", scene, 4, *write_lut_.format)),
            name_ + ", scene " + std::to_string(scene) + " from " + frame_label(f.number), false);
    } else {
      write(f, set_->path_of(numbered("frame", f.number, 6, *write_lut_.format)), name_ + ", " + frame_label(f.number),
            false);
    }
  }

  // Makes one LUT file, and its curve dump if asked. The size check precedes generate_lut, and the
  // LUT is regenerated only when the payload differs from the previous one written.
  void write(const velmora_media::StreamFrame& f, const std::string& path, const std::string& description,
             bool to_file) {
    const std::vector<uint8_t>& bytes = f.payload->bytes;
    const std::string where = name_ + ": " + frame_label(f.number);
    if (bytes.size() > kHostPayloadCapacity)
      throw CommandError(where + ": the payload's " + std::to_string(bytes.size()) + " bytes exceed the " +
                         std::to_string(kHostPayloadCapacity) + " a host block holds");
    // The frames of a scene repeat their payload, and get its LUT.
    if (!last_ || bytes != last_bytes_) {
      try {
        last_ = generate_lut(bytes, display_);
      } catch (const CommandError& e) {
        // Adds the input's name and the frame to an error that generate_lut raises from the
        // payload and display alone.
        throw CommandError(where + ": " + e.what());
      }
      last_bytes_ = bytes;
    }
    write_file_atomically(path, write_lut_(*last_, description));
    const std::string file = std::filesystem::path(path).filename().string();
    // The counter goes up here, so further down written_ == 1 means the first file.
    if (written_++ == 0) first_file_ = file;
    last_file_ = file;
    if (o_.dump) {
      std::filesystem::path out(path);
      // Taken before replace_extension changes the path below. A bare file name has no parent, so
      // its dump goes to the current directory.
      const std::string dir = out.has_parent_path() ? out.parent_path().string() : ".";
      std::string dumped = write_curve_dump(decoder_(*f.payload).record, *last_, dir);
      if (!to_file) {
        // In a set each dump takes its LUT's name, so scene_0003.cube gets scene_0003.curve.txt
        // and dumps of different frames stay apart.
        const std::string named = out.replace_extension(".curve.txt").string();
        std::filesystem::rename(dumped, named);
        dumped = named;
      }
      if (written_ == 1) first_dump_ = dumped;
    }
  }

  const LutOptions& o_;
  const Display& display_;
  const LutWriter& write_lut_;
  std::string name_;
  PayloadDecoder decoder_;
  SceneCounter scenes_;
  // Frame 0, held until it is known whether a second frame follows.
  std::optional<velmora_media::StreamFrame> first_;
  uint32_t first_scene_ = 0, last_scene_ = 0;
  bool counting_only_ = false, single_written_ = false;
  // Null for a single file and while only counting; finish() reads it as the sign that a set was
  // opened.
  std::unique_ptr<OutputSet> set_;
  // The latest LUT, valid for exactly the payload in last_bytes_; the two must change together.
  std::optional<Lut> last_;
  std::vector<uint8_t> last_bytes_;
  size_t written_ = 0, without_ = 0;
  std::string first_file_, last_file_, first_dump_;
};

// Checks the options first, then streams the input through a chain of sinks, each wrapping the one
// declared before it, with LutSink innermost.
int run_lut(const LutOptions& o, Io& io) {
  const Display display = o.display;
  check_display(display);
  const LutWriter write_lut = lut_writer(o);
  if (o.frame && o.per_scene) throw UsageError("--per-scene writes a directory: leave out --frame");
  const std::string name = input_name(o.input);
  PayloadHeaderCheck headers(name, o.force);
  LutSink luts(o, display, write_lut, name);
  HeaderCheckSink checked(luts, headers);
  StaticRecordSink plain_hdr10(checked, o.input.path, velmora_media::input_kind_from_name(o.input.kind), io);
  const StreamedInput in = stream_input(o.input, plain_hdr10);
  // Comes before luts.finish, which writes a held lone frame or commits the set.
  headers.finish(io.err);
  luts.finish(in, io.out, io.err);
  return 0;
}

}  // namespace

void add_lut_command(CLI::App& app, Io& io, CommandResult& result) {
  // Shared with the callback, because CLI11 fills these fields during parsing, after this function
  // has returned.
  auto o = std::make_shared<LutOptions>();
  CLI::App* sub = app.add_subcommand(
      "lut", "Generate the 3D LUT libvelmora builds for a frame, or for every frame or scene into a directory");
  add_input_options(*sub, o->input);
  add_display_options(*sub, o->display);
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
  sub->add_option("--frame", o->frame, "Only this frame (presentation order, from 0)")
      ->check(frame_number());
  sub->add_flag("--per-scene", o->per_scene, "One LUT per scene (runs of frames with the same metadata)");
  sub->add_flag("--dump", o->dump,
                "Also write the library's tone-curve dump (tmp_tonemap_dump_0000.txt beside the LUT file; "
                "NAME.curve.txt beside each LUT of a directory)");
  sub->add_flag("--force", o->force, "Use payloads whose header is not HDR10+ too (with a warning)");
  sub->callback([o, &io, &result] { result.status = run_lut(*o, io); });
}

}  // namespace velmora_cli
