// `velmora merge`: the partials of a film's chunks (generate --partial)
// joined into the JSON one run of generate writes, byte for byte; or the
// video segments of render's chunks joined into one video.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commands/generate_partial.h"
#include "commands/scene_pooling.h"
#include "commands/subcommands.h"
#include "host/tool_version.h"
#include "media/hdr10plus_json.h"
#include "render/segment_join.h"
#include "support/command.h"
#include "support/frame_coverage.h"
#include "support/interruption.h"
#include "support/output_files.h"
#include "support/read_inputs.h"

namespace velmora_cli {

namespace {

struct MergeOptions {
  std::vector<std::string> inputs;
  std::string output;
};

// The partials' headers in frame order, checked to hold every frame of one
// film measured with the same options, once each.
std::vector<Partial> ordered_partials(const std::vector<std::string>& paths) {
  std::vector<Partial> headers;
  std::vector<FramePart> parts;
  for (const std::string& path : paths) {
    headers.push_back(read_partial(path, true));
    if (!(headers.back().identity == headers.front().identity))
      throw CommandError(path + ": a partial of another film or of other options than " + headers.front().name);
    parts.push_back({path, headers.back().frames});
  }
  order_and_check_coverage(parts, headers.front().identity.frames, "partial");
  std::stable_sort(headers.begin(), headers.end(),
                   [](const Partial& a, const Partial& b) { return a.frames.first < b.frames.first; });
  return headers;
}

int merge_partials(const MergeOptions& o, Io& io) {
  const std::vector<Partial> headers = ordered_partials(o.inputs);
  const PartialIdentity& identity = headers.front().identity;
  OutputFile file(o.output);
  velmora_media::Hdr10PlusJsonWriter writer(file.stream(), identity.target > 0, "velmora", tool_version());
  SceneWriter scenes(writer, io.out, io.err, identity.crop == "auto", identity.target);
  // As one run pools them: each run of frames starts a scene or joins the
  // one before by the sign its start gives, with the same rule.
  SceneInProgress scene;
  for (const Partial& header : headers) {
    InterruptionWatch::check();
    const Partial part = read_partial(header.name, false);
    if (!(part.identity == identity) || part.frames.first != header.frames.first || part.frames.last != header.frames.last)
      throw CommandError(header.name + ": changed while it was merged");
    for (const PartialRun& run : part.runs) {
      if (cuts(sign_of(run.start), scene.frames(), identity.shortest_scene)) {
        scenes.write(finish_scene(std::move(scene)));
        scene = SceneInProgress{};
      }
      if (run.finished) {
        scenes.write(run.scene);
      } else {
        scene.add_run(run.pool);
      }
    }
  }
  scenes.write(finish_scene(std::move(scene)));
  writer.finish();
  file.commit();
  scenes.summary(io.err);
  return 0;
}

int run_merge(const MergeOptions& o, Io& io) {
  // Segments are videos; partials are anything else, and are checked as such.
  if (is_video_segment(o.inputs.front())) {
    if (!is_video_segment(o.output)) throw UsageError("-o " + o.output + ": video segments join into a .mkv file");
    return join_segments(o.inputs, o.output, io);
  }
  if (is_video_segment(o.output)) throw UsageError("-o " + o.output + ": partials merge into JSON, not a video");
  return merge_partials(o, io);
}

}  // namespace

void add_merge_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<MergeOptions>();
  CLI::App* sub = app.add_subcommand(
      "merge", "Join the partials of a film's chunks (generate --partial) into its JSON, or render's video segments");
  sub->add_option("inputs", o->inputs, "The partials (or segments), in any order")->required()->each(note_input_file);
  sub->add_option("-o,--output", o->output, "The film's JSON (or .mkv / .mp4 video)")->required();
  sub->callback([o, &io, &result] { result.status = run_merge(*o, io); });
}

}  // namespace velmora_cli
