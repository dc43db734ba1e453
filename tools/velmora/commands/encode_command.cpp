// `velmora encode`: HDR10+ JSON to T.35 payloads, one per frame, as hex
// lines or binary files.
#include <cstdio>
#include <memory>
#include <optional>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/input_options.h"
#include "support/output_files.h"
#include "support/output_set.h"
#include "media/hex.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

struct EncodeOptions {
  InputOptions input;
  std::string output;
  bool binary = false;
  // Empty means every frame.
  std::optional<size_t> frame;
};

// The names an earlier `encode --binary` run leaves in its directory.
bool is_payload_set_file(const std::string& name) {
  // Six characters of "frame_", six digits and four of ".t35" make 16, as in frame_000012.t35.
  // This must stay in step with payload_file_name().
  if (name.size() != 16 || name.compare(0, 6, "frame_") != 0 || name.compare(12, 4, ".t35") != 0) return false;
  for (size_t i = 6; i < 12; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

std::string payload_file_name(size_t frame) {
  // The longest 64-bit number has 20 digits: 6 + 20 + 4 and the terminator are 31 bytes, which
  // fit.
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06zu.t35", frame);
  return name;
}

// Payloads written as the frames come: hex lines to one output, or
// binary files into a set (a lone frame may go to a file, which is known
// at the second frame or at the end). Frames of any input but JSON stop
// the read at once.
class EncodeSink : public velmora_media::FrameSink {
 public:
  // Keeps references to both arguments, so the options and the stream must outlive the sink.
  EncodeSink(const EncodeOptions& o, std::ostream& text) : o_(o), text_(text) {}

  void frame(const velmora_media::StreamFrame& f) override {
    // The missing scene id is what marks input that is not JSON. The error is left to finish(),
    // which has the input's name and description.
    if (!f.scene_id) {
      not_json_ = true;
      throw velmora_media::StopReading{};
    }
    if (o_.frame && f.number != *o_.frame) return;
    const std::vector<uint8_t>& payload = f.payload->bytes;
    // Counts only frames that passed the --frame filter; finish() takes 0 to mean that the
    // requested frame does not exist.
    ++taken_;
    if (!o_.binary) {
      text_ << velmora_media::to_hex(velmora_media::ByteView(payload)) << "\n";
    } else if (o_.frame) {
      write_file_atomically(o_.output, bytes(payload));
    } else if (counting_only_) {
    } else if (f.number == 0) {
      // Held back because a lone frame and the first of many go to different places, and nothing
      // tells them apart yet.
      first_ = payload;
      return;
    } else {
      if (f.number == 1) {
        // A second frame settles that a directory is needed. Frame 0 is written from its held
        // copy, then the copy is dropped so that finish() does not take the input for a one-frame
        // one. When the output names a file, open_set() only switches to counting and no payload
        // is written.
        open_set();
        if (!counting_only_) write_file_atomically(set_->path_of(payload_file_name(0)), bytes(*first_));
        first_.reset();
        if (counting_only_) return;
      }
      write_file_atomically(set_->path_of(payload_file_name(f.number)), bytes(payload));
    }
    // The requested frame is done, so the rest of the input need not be read.
    if (o_.frame) throw velmora_media::StopReading{};
  }

  // Called once after the read, to report what frame() could only note and to settle outputs that
  // depend on the total.
  void finish(const StreamedInput& in, std::ostream& err) {
    // Comes before the missing-frame check, because a read stopped this way has taken no frame and
    // would be reported as lacking the one asked for.
    if (not_json_)
      throw CommandError(in.info.name + " is " + with_article(in.info.description) +
                         ", not HDR10+ JSON: encode writes payloads from JSON (inspect and lut read this input)");
    if (o_.frame && taken_ == 0)
      throw CommandError(in.info.name + ": no " + frame_label(*o_.frame) + " (" + std::to_string(in.frames) +
                         " frames)");
    // Hex lines and a single requested frame were already written by frame().
    if (!o_.binary || o_.frame) return;
    // Still held only if no second frame came: the input has exactly one.
    if (first_) {
      if (names_a_file(o_.output)) {
        write_file_atomically(o_.output, bytes(*first_));
        return;
      }
      open_set();
      if (!counting_only_) write_file_atomically(set_->path_of(payload_file_name(0)), bytes(*first_));
    }
    // Reached without a set when the input had no frames.
    if (!set_ && !counting_only_) open_set();
    // set_ is null while only counting, so the commit below relies on this call throwing. The
    // total it is given is why reading went on.
    if (counting_only_) check_set_directory_name(o_.output, in.frames);
    set_->commit();
    err << "velmora: wrote " << in.frames << " payloads to " << set_->target() << "/\n";
  }

 private:
  // Built from iterators, so zero bytes in a payload are kept.
  static std::string bytes(const std::vector<uint8_t>& p) { return std::string(p.begin(), p.end()); }
  void open_set() {
    if (names_a_file(o_.output)) {
      counting_only_ = true;
      return;
    }
    check_set_directory_name(o_.output, 2);
    set_ = std::make_unique<OutputSet>(o_.output, is_payload_set_file);
  }

  const EncodeOptions& o_;
  std::ostream& text_;
  bool not_json_ = false, counting_only_ = false;
  size_t taken_ = 0;
  // Holds frame 0 from its arrival until the second frame or the end.
  std::optional<std::vector<uint8_t>> first_;
  std::unique_ptr<OutputSet> set_;
};

int run_encode(const EncodeOptions& o, Io& io) {
  if (o.binary && o.output.empty()) throw UsageError("--binary needs -o: a file with --frame, else a directory");
  const bool to_stdout = o.output.empty() || o.output == "-";
  // Declared before the sink, which writes through its stream.
  std::unique_ptr<OutputFile> text_file;
  if (!o.binary && !to_stdout) text_file = std::make_unique<OutputFile>(o.output);
  EncodeSink sink(o, text_file ? text_file->stream() : io.out);
  const StreamedInput in = stream_input(o.input, sink);
  // Runs before the commit, so an input it refuses leaves the text file uncommitted.
  sink.finish(in, io.err);
  if (text_file) text_file->commit();
  return 0;
}

}  // namespace

void add_encode_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<EncodeOptions>();
  CLI::App* sub = app.add_subcommand("encode", "Encode HDR10+ JSON as T.35 payloads, one per frame");
  // Has to come before the get_option() call, which throws when "input" is not registered yet.
  add_input_options(*sub, o->input);
  // encode reads JSON only: its input says so.
  sub->get_option("input")->description("HDR10+ JSON in the common layout (- for standard input)");
  sub->add_option("-o,--output", o->output,
                  "Where to write: hex lines to this file (standard output when not given); with --binary a file "
                  "for --frame or a one-frame input, else a directory (an existing one, or a new one ending with "
                  "/) of frame_NNNNNN.t35 files");
  sub->add_flag("--binary", o->binary, "Write the payload bytes instead of hex");
  sub->add_option("--frame", o->frame, "Only this frame (from 0)")
      ->check(frame_number());
  // Holds its own share of the options, since it runs after this function has returned.
  sub->callback([o, &io, &result] { result.status = run_encode(*o, io); });
}

}  // namespace velmora_cli
