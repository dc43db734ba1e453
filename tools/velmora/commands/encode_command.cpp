// `velmora encode`: HDR10+ JSON to T.35 payloads, one per frame, as hex
// lines or binary files.
#include <cstdio>
#include <memory>
#include <optional>

#include "commands/command.h"
#include "commands/decoded_frames.h"
#include "commands/input_options.h"
#include "commands/output_files.h"
#include "commands/output_set.h"
#include "media/hex.h"

namespace velmora_cli {

namespace {

struct EncodeOptions {
  InputOptions input;
  std::string output;
  bool binary = false;
  std::optional<size_t> frame;
};

// The names an earlier `encode --binary` run leaves in its directory.
bool is_payload_set_file(const std::string& name) {
  if (name.size() != 16 || name.compare(0, 6, "frame_") != 0 || name.compare(12, 4, ".t35") != 0) return false;
  for (size_t i = 6; i < 12; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

std::string payload_file_name(size_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06zu.t35", frame);
  return name;
}

int run_encode(const EncodeOptions& o, Io& io) {
  velmora_media::MetadataInput in = load_input(o.input);
  if (!in.from_json)
    throw CommandError(in.name + " is " + in.description +
                       ", not HDR10+ JSON: encode writes payloads from JSON (inspect and lut read this input)");
  const auto& t = in.timeline;
  if (o.frame && *o.frame >= t.frames.size())
    throw CommandError(in.name + ": no " + frame_label(*o.frame) + " (" + std::to_string(t.frames.size()) +
                       " frames)");
  const size_t first = o.frame.value_or(0), last = o.frame ? *o.frame + 1 : t.frames.size();
  auto payload_of = [&t](size_t f) -> const std::vector<uint8_t>& { return t.payloads[t.frames[f].payload]; };

  if (!o.binary) {
    std::string text;
    for (size_t f = first; f < last; ++f) text += velmora_media::to_hex(velmora_media::ByteView(payload_of(f))) + "\n";
    if (o.output.empty() || o.output == "-")
      io.out << text;
    else
      write_file_atomically(o.output, text);
    return 0;
  }
  if (o.output.empty()) throw CommandError("--binary needs -o: a file with --frame, else a directory");
  auto bytes = [](const std::vector<uint8_t>& p) { return std::string(p.begin(), p.end()); };
  if (o.frame || (t.frames.size() == 1 && names_a_file(o.output))) {
    write_file_atomically(o.output, bytes(payload_of(first)));
    return 0;
  }
  check_set_directory_name(o.output, last - first);
  OutputSet set(o.output, is_payload_set_file);
  for (size_t f = first; f < last; ++f) write_file_atomically(set.path_of(payload_file_name(f)), bytes(payload_of(f)));
  set.commit();
  io.err << "velmora: wrote " << (last - first) << " payloads to " << set.target() << "/\n";
  return 0;
}

}  // namespace

void add_encode_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<EncodeOptions>();
  CLI::App* sub = app.add_subcommand("encode", "Encode HDR10+ JSON as T.35 payloads, one per frame");
  add_input_options(*sub, o->input);
  sub->add_option("-o,--output", o->output,
                  "Where to write: hex lines to this file (standard output when not given); with --binary a file "
                  "for --frame or a one-frame input, else a directory (an existing one, or a new one ending with "
                  "/) of frame_NNNNNN.t35 files");
  sub->add_flag("--binary", o->binary, "Write the payload bytes instead of hex");
  sub->add_option("--frame", o->frame, "Only this frame (from 0)");
  sub->callback([o, &io, &result] { result.status = run_encode(*o, io); });
}

}  // namespace velmora_cli
