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
};

int run_export(const ExportOptions& o, Io& io) {
  const DecodedInput d = decode_input(load_input(o.input));
  const auto& t = d.input.timeline;
  std::vector<velmora_media::JsonFrameOut> frames;
  // What the layout cannot hold, counted per kind, with the first frame.
  std::map<std::string, std::pair<size_t, size_t>> losses;
  uint32_t scene_frame = 0;
  for (size_t f = 0; f < t.frames.size(); ++f) {
    const size_t payload = t.frames[f].payload;
    if (payload == velmora_media::kNoPayload)
      throw CommandError(d.input.name + ": " + frame_label(f) +
                         " comes before any payload and has no metadata to export");
    const DecodedPayload& p = d.payloads[payload];
    if (p.status != 0)
      throw CommandError(d.input.name + ": " + frame_label(f) + ": payload " + std::to_string(payload) +
                         " ends before the metadata does (decoder status " + std::to_string(p.status) + ")");
    scene_frame = f > 0 && d.scene_of_frame[f] == d.scene_of_frame[f - 1] ? scene_frame + 1 : 0;
    frames.push_back({&p.record, d.scene_of_frame[f], scene_frame, f});
    for (const std::string& lost : velmora_media::json_losses(p.record)) {
      auto it = losses.emplace(lost, std::make_pair(size_t{0}, f)).first;
      ++it->second.first;
    }
  }
  const std::string json = velmora_media::write_hdr10plus_json(frames, "velmora", VELMORA_TOOL_VERSION);
  for (const auto& [what, count] : losses)
    io.err << "velmora: warning: not in the JSON layout: " << what << " (" << count.first << " frames, first "
           << frame_label(count.second) << ")\n";
  if (o.output.empty() || o.output == "-") {
    io.out << json;
  } else {
    write_file_atomically(o.output, json);
    io.err << "velmora: wrote " << frames.size() << " frames to " << o.output << "\n";
  }
  return 0;
}

}  // namespace

void add_export_json_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<ExportOptions>();
  CLI::App* sub = app.add_subcommand("export-json", "Write the metadata in the common HDR10+ JSON layout");
  add_input_options(*sub, o->input);
  sub->add_option("-o,--output", o->output, "The JSON file to write (standard output when not given)");
  sub->callback([o, &io, &result] { result.status = run_export(*o, io); });
}

}  // namespace velmora_cli
