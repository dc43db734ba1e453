// `velmora plan`: a film's frames cut into ranges, one per job, as JSON any
// engine reads (Dask, Slurm array jobs, Kubernetes indexed jobs); each job
// then runs `generate --frames A-B --partial` or `render --frames A-B`.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/frame_ranges.h"
#include "commands/subcommands.h"
#include "render/picture_input.h"
#include "render/video_index.h"
#include "support/command.h"
#include "support/output_files.h"
#include "support/read_inputs.h"

namespace velmora_cli {

namespace {

// Turns a video's frame count into a JSON plan of consecutive jobs. The options filled in by the
// parser reach `run_plan`, which counts the pictures through the video index, has the ranges cut
// by number or by length, and writes one document to a file or standard output. Nothing is written
// until the arguments, the input and the frame count have passed their checks.
struct PlanOptions {
  std::string input, output = "-";
  size_t chunks = 0, chunk_frames = 0;
};

int run_plan(const PlanOptions& o, Io& io) {
  // Zero stands for "not given", since the parser takes only positive values. The two tests are
  // equal when both options are missing or both are present, so either case is refused.
  if ((o.chunks == 0) == (o.chunk_frames == 0)) throw UsageError("give one of --chunks N and --chunk-frames K");
  check_picture_input(o.input);
  const size_t frames = index_video(o.input).frames();
  if (frames == 0) throw CommandError(o.input + ": no pictures");
  const std::vector<FrameRange> ranges =
      o.chunks > 0 ? chunks_by_count(frames, o.chunks) : chunks_by_length(frames, o.chunk_frames);
  nlohmann::ordered_json by_index = nlohmann::ordered_json::object();
  // Keys are the job indices as text, from "0". The ordered object keeps insertion order, so "10"
  // follows "9" and not "1".
  for (size_t i = 0; i < ranges.size(); ++i) by_index[std::to_string(i)] = ranges[i].text();
  const nlohmann::ordered_json plan = {{"Input", o.input}, {"Frames", frames}, {"Chunks", ranges.size()}, {"Ranges", by_index}};
  const std::string text = plan.dump(2) + "\n";
  if (o.output == "-") {
    io.out << text;
  } else {
    write_file_atomically(o.output, text);
  }
  // With `--chunk-frames`, `chunks` stays 0 and this cannot fire. The warning goes to the error
  // stream, which keeps a plan on standard output valid JSON.
  if (o.chunks > ranges.size())
    io.err << "velmora: warning: " << o.input << " has " << frames << " frames: " << ranges.size() << " chunks, not "
           << o.chunks << "\n";
  return 0;
}

}  // namespace

void add_plan_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<PlanOptions>();
  CLI::App* sub = app.add_subcommand("plan", "Cut a film's frames into ranges for jobs on other machines");
  sub->add_option("input", o->input, "HEVC or AV1 video with pictures")->required()->each(note_input_file);
  sub->add_option("-o,--output", o->output, "The plan's JSON (standard output when not given)");
  sub->add_option("--chunks", o->chunks, "N ranges of nearly equal length")->check(CLI::PositiveNumber);
  sub->add_option("--chunk-frames", o->chunk_frames, "Ranges of K frames (the last one shorter)")->check(CLI::PositiveNumber);
  // The lambda holds a share of the options, so they outlive this function and are still there
  // when parsing fills them and runs the command.
  sub->callback([o, &io, &result] { result.status = run_plan(*o, io); });
}

}  // namespace velmora_cli
