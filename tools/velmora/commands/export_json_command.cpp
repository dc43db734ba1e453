// `velmora export-json`: the input's metadata in the common HDR10+ JSON
// layout, readable back by this tool and by other HDR10+ tools.
#include <map>
#include <memory>

#include "commands/command.h"
#include "commands/decoded_frames.h"
#include "commands/input_options.h"
#include "commands/output_files.h"
#include "media/hdr10plus_json.h"

#ifndef VELMORA_TOOL_VERSION
#define VELMORA_TOOL_VERSION "0"
#endif

namespace velmora_cli {

namespace {

struct ExportOptions {
  InputOptions input;
  std::string output;
  bool skip_leading = false;
};

int run_export(const ExportOptions& o, Io& io) {
  const DecodedInput d = decode_input(load_input(o.input));
  const auto& t = d.input.timeline;
  // What the layout cannot hold, counted per kind (the field it is about),
  // with the first frame and its text, so that one warning covers a kind
  // however many values it takes.
  struct Loss {
    size_t frames = 0;
    size_t first_frame = 0;
    std::string first_text;
    bool values_differ = false;
  };
  std::map<std::string, Loss> losses;
  // Frames before the first payload have no metadata; the layout has no
  // way to say so.
  size_t first = 0;
  while (first < t.frames.size() && t.frames[first].payload == velmora_media::kNoPayload) ++first;
  if (t.frames.empty()) throw CommandError(d.input.name + ": no frames, so no HDR10+ metadata to export");
  if (first == t.frames.size())
    throw CommandError(d.input.name + ": no HDR10+ metadata in any of its " + std::to_string(t.frames.size()) +
                       " frames");
  if (first > 0 && !o.skip_leading)
    throw CommandError(d.input.name + ": HDR10+ starts at " + frame_label(first) + "; frames 0 to " +
                       std::to_string(first - 1) + " have no metadata to export (--skip-leading exports from " +
                       frame_label(first) + " on)");
  if (first > 0)
    io.err << "velmora: warning: " << d.input.name << ": HDR10+ starts at " << frame_label(first)
           << "; the JSON holds frames " << first << " to " << t.frames.size() - 1 << ", numbered from 0\n";
  // Checked whole before a byte is written, so that a failure leaves no
  // half a document behind.
  bool curve = false;
  for (size_t f = first; f < t.frames.size(); ++f) {
    const size_t payload = t.frames[f].payload;
    const DecodedPayload& p = d.payloads[payload];
    if (p.status != 0)
      throw CommandError(d.input.name + ": " + frame_label(f) + ": payload " + std::to_string(payload) +
                         " ends before the metadata does (decoder status " + std::to_string(p.status) + ")");
    curve = curve || velmora_media::uses_curve(p.record);
    // Frames carrying one payload lose the same; it is counted once per frame.
    for (const std::string& lost : velmora_media::json_losses(p.record)) {
      const std::string kind = lost.substr(0, lost.find_first_of(" :"));
      Loss& loss = losses[kind];
      if (loss.frames++ == 0) {
        loss.first_frame = f;
        loss.first_text = lost;
      } else if (lost != loss.first_text) {
        loss.values_differ = true;
      }
    }
  }
  for (const auto& [kind, loss] : losses)
    io.err << "velmora: warning: not in the JSON layout: " << loss.first_text << " (" << loss.frames << " frames"
           << (loss.values_differ ? " with differing values" : "") << ", first " << frame_label(loss.first_frame)
           << ")\n";
  // Written frame by frame: the document is never held whole.
  auto write = [&](std::ostream& out) {
    velmora_media::Hdr10PlusJsonWriter writer(out, curve, "velmora", VELMORA_TOOL_VERSION);
    uint32_t scene_frame = 0;
    for (size_t f = first; f < t.frames.size(); ++f) {
      scene_frame = f > first && d.scene_of_frame[f] == d.scene_of_frame[f - 1] ? scene_frame + 1 : 0;
      writer.add({&d.payloads[t.frames[f].payload].record, d.scene_of_frame[f] - d.scene_of_frame[first], scene_frame,
                  f - first});
    }
    writer.finish();
  };
  if (o.output.empty() || o.output == "-") {
    write(io.out);
  } else {
    OutputFile file(o.output);
    write(file.stream());
    file.commit();
    io.err << "velmora: wrote " << t.frames.size() - first << " frames to " << o.output << "\n";
  }
  return 0;
}

}  // namespace

void add_export_json_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<ExportOptions>();
  CLI::App* sub = app.add_subcommand("export-json", "Write the metadata in the common HDR10+ JSON layout");
  add_input_options(*sub, o->input);
  sub->add_option("-o,--output", o->output, "The JSON file to write (standard output when not given)");
  sub->add_flag("--skip-leading", o->skip_leading,
                "Export from the first frame with metadata on, when the stream's HDR10+ starts later");
  sub->callback([o, &io, &result] { result.status = run_export(*o, io); });
}

}  // namespace velmora_cli
