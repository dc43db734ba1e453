// `velmora generate`: HDR10+ metadata measured from the pictures of HDR10
// video, per frame or per scene, with a tone curve for a target display
// when asked, written in the common JSON layout.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/frame_ranges.h"
#include "commands/generate_partial.h"
#include "commands/cut_signs.h"
#include "commands/scene_options.h"
#include "commands/scene_pooling.h"
#include "commands/subcommands.h"
#include "host/target_display_curve.h"
#include "media/hdr10plus_checks.h"
#include "host/tool_version.h"
#include "media/hdr10plus_json.h"
#include "media/hdr10plus_t35.h"
#include "render/light_statistics.h"
#include "render/measured_record.h"
#include "render/picture_input.h"
#include "render/picture_source.h"
#include "render/scene_cuts.h"
#include "render/video_index.h"
#include "support/command.h"
#include "support/frame_range.h"
#include "support/output_files.h"
#include "support/interruption.h"
#include "support/number_text.h"
#include "support/parallel_jobs.h"
#include "support/progress_line.h"
#include "support/read_inputs.h"

namespace velmora_cli {

namespace {

// The options as typed. The texts of --crop and --frames are checked only in run_generate, which
// knows the picture's size and can count the film's frames; the defaults here hold where an option
// is not given.
struct GenerateOptions {
  std::string input, output = "-";
  std::string scenes = "auto";
  std::string scenes_out;
  SceneCutSettings cuts;
  std::string crop = "none";
  std::optional<std::string> frames, chunk;
  bool partial = false;
  unsigned threads = 0;
  uint32_t target = 0;  // cd/m2; 0: no curve
  bool compare = false;
  bool assume_pq = false;
};

// "X,Y,W,H" within a picture of `width` x `height`.
PixelWindow parse_crop(const std::string& text, int width, int height) {
  PixelWindow w;
  char tail = 0;
  // The %c after the fourth number catches text left over: "0,276,3840,1608x" converts five
  // fields, not four, and is refused. In a 3840x2160 picture "0,276,3840,1608" passes, as 276 +
  // 1608 = 1884 lies within 2160.
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &w.x, &w.y, &w.width, &w.height, &tail) != 4 || w.x < 0 || w.y < 0 ||
      w.width <= 0 || w.height <= 0 || w.x + w.width > width || w.y + w.height > height)
    throw UsageError("--crop \"" + text + "\": X,Y,W,H of a window within the " + std::to_string(width) + "x" +
                     std::to_string(height) + " picture, or auto, or none");
  return w;
}

// Light is counted in whole steps of 0.1 cd/m2, so one decimal shows a step count in full: 1234
// steps read 123.4.
std::string cd_m2_text(uint32_t steps) { return fixed_text(static_cast<double>(steps) / kLightStepsPerCdM2, 1); }

// --compare: one frame's measured statistics beside the ones it carries.
void compare_frame(size_t frame, const LightStatistics& s, const HDR10PlusParsedMetaData* carried, std::ostream& out) {
  out << "frame " << frame << ": measured maxSCL " << cd_m2_text(s.largest(0)) << ", " << cd_m2_text(s.largest(1))
      << ", " << cd_m2_text(s.largest(2)) << " cd/m2, average " << cd_m2_text(s.average()) << ", 99% "
      << cd_m2_text(s.percentile(99));
  // The measured half is already on the line by now, so a frame without metadata still has to end
  // it.
  if (carried == nullptr || carried->num_windows == 0) {
    out << "; carries no metadata\n";
    return;
  }
  const HDR10PlusParsedMetaData& c = *carried;
  const uint32_t top = std::max(c.maxscl[0][0], std::max(c.maxscl[0][1], c.maxscl[0][2]));
  out << "; carried " << cd_m2_text(c.maxscl[0][0]) << ", " << cd_m2_text(c.maxscl[0][1]) << ", "
      << cd_m2_text(c.maxscl[0][2]) << ", average " << cd_m2_text(c.average_maxrgb[0]);
  // The index is negative where the carried distribution has no 99% entry; that part of the line
  // is then left out.
  const int i99 = distribution_entry(c, 99);
  if (i99 >= 0) {
    const uint32_t p99 = c.distribution_maxrgb_percentiles[0][i99];
    // Where the carried 99% fits these pixels, about 1% of them lie above it; a much larger share
    // means it was set too low.
    out << ", 99% " << cd_m2_text(p99) << "; " << fixed_text(100 * s.share_above(p99), 1)
        << "% of the pixels above the carried 99%";
  }
  out << ", " << fixed_text(100 * s.share_above(top), 1) << "% above the carried maxSCL\n";
}

// Decodes on this thread and measures on others. The results come back in frame order to take(),
// which hands them to pool(), by way of decide() with --scenes auto. The range, the scene list and
// the output paths are looked at before the first picture is decoded, and the output is committed
// only once it is complete.
int run_generate(const GenerateOptions& o, Io& io) {
  check_picture_input(o.input);
  if (o.partial && !o.scenes_out.empty())
    throw UsageError("--scenes-out with --partial: a chunk's scenes are known once merged");
  // The film's frames, counted from its packets, where a chunk needs them:
  // for --chunk, to seek to a range's start, and in a partial's identity.
  std::unique_ptr<VideoIndex> index;
  // Indexing goes through the whole video, so it happens on the first call and at most once. Where
  // nothing calls this, `index` stays null, and FramesOfRange is given that null.
  auto indexed = [&]() -> const VideoIndex& {
    if (!index) index = std::make_unique<VideoIndex>(index_video(o.input));
    return *index;
  };
  const FrameRange range = wanted_frames(o.frames, o.chunk, [&] { return indexed().frames(); });
  const bool from_file = o.scenes != "auto" && o.scenes != "none";
  // Standard input can be read only once, so it cannot give both the video and the scene list.
  if (from_file && o.scenes == "-" && o.input == "-")
    throw UsageError("--scenes -: standard input is the video's");
  const velmora_media::SceneList scene_list =
      from_file ? read_scene_option("--scenes", o.scenes, {"auto", "none"}) : velmora_media::SceneList{};
  const std::vector<size_t>& starts = scene_list.starts;
  PartialIdentity identity;
  // Options that change the measurements or the cuts go into the identity; thread count and output
  // path do not, so chunks may differ in them.
  if (o.partial) {
    identity = film_identity(o.input, indexed().frames());
    identity.scenes = scenes_identity(o.scenes, starts);
    identity.crop = o.crop;
    identity.target = o.target;
    identity.scene_threshold = o.cuts.threshold;
    identity.shortest_scene = o.cuts.shortest_scene;
  }
  // A chunk finds its cuts as one run finds them, from the frames around
  // each: it measures those before and after its range too.
  const bool detect = o.scenes == "auto";
  // Capped at range.first, so that a chunk near the film's start does not wrap below frame 0; one
  // that starts at frame 0 reads nothing before it.
  const size_t before = o.partial && detect ? std::min(range.first, kLookBack) : 0;
  const size_t after = o.partial && detect ? SceneCutDetector::kLookAhead : 0;
  // A range without an end may have SIZE_MAX as its last frame; adding the look-ahead would wrap
  // it round to a small number, so it stays at SIZE_MAX.
  const FrameRange read{range.first - before, range.last > SIZE_MAX - after ? SIZE_MAX : range.last + after};
  // Starting past frame 0 means seeking, which needs the index; it has to exist before index.get()
  // is passed to FramesOfRange below.
  if (read.first > 0) indexed();
  const unsigned threads = bounded_threads(o.threads);
  PictureSource source(o.input, static_cast<int>(threads));
  // The carried metadata for --compare, and the frame count for the
  // progress line: eight bytes a frame, the payloads once per change.
  std::unique_ptr<DecodedInput> carried;
  // Null unless --compare or a terminal asks for it. take() uses it without a check, but only
  // under --compare, where it is loaded.
  if (o.compare || io.err_is_terminal) carried = std::make_unique<DecodedInput>(picture_metadata(o.input));
  const size_t frames_known = carried ? carried->input.timeline.frames.size() : 0;
  std::unique_ptr<OutputFile> file;
  if (o.output != "-") file = std::make_unique<OutputFile>(o.output);
  if (!o.scenes_out.empty()) refuse_to_replace_an_input(o.scenes_out);
  std::ostream& out = file ? file->stream() : io.out;
  // The report gives way to the JSON: when that goes to standard output, the report goes to the
  // error stream, so that the two never mix.
  std::ostream& report = file ? io.out : io.err;
  // A partial is written as its runs close; the JSON layout as the scenes
  // come.
  std::unique_ptr<velmora_media::Hdr10PlusJsonWriter> writer;
  std::unique_ptr<SceneWriter> scenes;
  // Both stay null for a partial, so code that uses them must keep to the branch without
  // --partial, as pool() and the end of this function do.
  if (!o.partial) {
    writer = std::make_unique<velmora_media::Hdr10PlusJsonWriter>(out, o.target > 0, "velmora", tool_version());
    scenes = std::make_unique<SceneWriter>(*writer, report, io.err, o.crop == "auto", o.target);
  }
  // Made in either mode, but it writes nothing until add() or finish() is called, which only
  // --partial does.
  PartialBuilder partial(out, range.first == 0, o.cuts.shortest_scene);
  const size_t wanted = frames_known == 0 ? 0 : std::min(frames_known, range.last + 1) - std::min(frames_known, range.first);
  ProgressLine progress(io.err, io.err_is_terminal, "generate:", wanted);

  SceneInProgress scene;
  // One frame's chroma upsampling and measurement, on threads of their
  // own while the next frame is decoded.
  struct Measured {
    // What a measuring thread hands back, all by value, so that the slot's picture can be
    // overwritten as soon as the result is taken.
    size_t frame = 0;
    int width = 0, height = 0;
    PixelWindow window;
    LightStatistics light;
  };
  // Runs on a thread of its own. Two calls can overlap, so each works on the upsampler and the
  // picture of its own slot.
  auto measure = [&o, threads, &source](const DecodedPicture& decoded, ChromaUpsampler& upsampler, Picture& picture,
                                       size_t frame) {
    upsampler.picture_of(decoded, &picture, source.name());
    Measured m;
    m.frame = frame;
    m.width = picture.width;
    m.height = picture.height;
    m.window = PixelWindow{0, 0, picture.width, picture.height};
    if (o.crop == "auto") {
      m.window = lit_window(picture);
    } else if (o.crop != "none") {
      // Parsed for each picture, as the window must fit that picture's size. A bad --crop is
      // thrown on the measuring thread and comes out of in_flight.get().
      m.window = parse_crop(o.crop, picture.width, picture.height);
    }
    // A picture with no lit window keeps the default statistics but still counts as a frame, so
    // frame numbers and scene lengths stay right.
    if (!m.window.empty()) m.light = measure_light(picture, m.window, static_cast<int>(threads));
    return m;
  };
  size_t next_start = 0, measured = 0, last_measured = 0;
  // A frame with the sign of a cut before it, into its scene (one run) or
  // the chunk's runs (a partial).
  auto pool = [&](const Measured& m, CutSign sign) {
    // With --partial the builder weighs the sign itself, since the length of the scene open at the
    // chunk's start is unknown here.
    if (o.partial) {
      partial.add(m.frame, sign, m.light, m.window, m.width, m.height);
    } else {
      if (cuts(sign, scene.frames(), o.cuts.shortest_scene)) {
        scenes->write(finish_scene(std::move(scene)));
        // A moved-from scene has no defined content; the new scene must start from zero frames, as
        // cuts() goes by its length.
        scene = SceneInProgress{};
      }
      scene.add_frame(m.frame, m.light, m.window, m.width, m.height);
    }
    last_measured = m.frame;
    progress.update(++measured);
  };
  // --scenes auto: whether the pictures change at a frame is known once the
  // frames after it are measured (SceneCutDetector::kLookAhead); those
  // wait here, with the light of the frames around them.
  std::deque<Measured> waiting;
  std::deque<FrameLight> lights;  // frames lights_first .. on
  size_t lights_first = 0;
  auto decide = [&](bool at_end) {
    while (!waiting.empty()) {
      const size_t k = waiting.front().frame;
      // Here lights_first + lights.size() is the first frame not yet measured. Were the look-ahead
      // 2, lights of frames 10 to 14 would settle frames up to 12, while 13 would wait for 15. At
      // the end of the video nothing more comes, so the rest is settled with what there is.
      if (!at_end && lights_first + lights.size() <= k + SceneCutDetector::kLookAhead) return;
      // The light of the frame `d` away from k, or null where it is not held, before the first or
      // past the last one measured. Signed, since k + d may lie below lights_first.
      auto at = [&](ptrdiff_t d) -> const FrameLight* {
        const ptrdiff_t i = static_cast<ptrdiff_t>(k) + d - static_cast<ptrdiff_t>(lights_first);
        return i >= 0 && i < static_cast<ptrdiff_t>(lights.size()) ? &lights[static_cast<size_t>(i)] : nullptr;
      };
      // The first frame measured has none before it: it starts a scene.
      const CutSign sign = at(-1) != nullptr && changes_scene(at, o.cuts) ? CutSign::candidate : CutSign::none;
      pool(waiting.front(), sign);
      waiting.pop_front();
      // Keeps the kLookBack frames before k + 1, the next to settle. Were kLookBack 3 and k 10,
      // frames 8, 9 and 10 would stay. Written as a sum because k + 1 - kLookBack would wrap for
      // the first frames.
      while (!lights.empty() && lights_first + kLookBack < k + 1) {
        lights.pop_front();
        ++lights_first;
      }
    }
  };
  auto take = [&](Measured m) {
    if (detect) {
      if (lights.empty()) lights_first = m.frame;
      lights.push_back(frame_light(m.light));
    }
    // Frames around a chunk's range only tell its cuts.
    if (m.frame < range.first || m.frame > range.last) return decide(false);
    if (o.compare) {
      const auto& timeline = carried->input.timeline.frames;
      // Frames past the end of the timeline have no payload. Those whose payload was read with a
      // status other than 0 are also reported as carrying no metadata.
      const size_t payload = m.frame < timeline.size() ? static_cast<size_t>(timeline[m.frame].payload) : velmora_media::kNoPayload;
      const DecodedPayload* p = payload == velmora_media::kNoPayload ? nullptr : &carried->payloads[payload];
      compare_frame(m.frame, m.light, p != nullptr && p->status == 0 ? &p->record : nullptr, report);
    }
    if (detect) {
      // m is moved away here, so nothing below may touch it: decide() pools the frame later.
      waiting.push_back(std::move(m));
      return decide(false);
    }
    CutSign sign = o.scenes == "none" ? CutSign::forced : CutSign::none;
    // Goes through the starts once over the whole run, so they must ascend. With starts 0, 48 and
    // 96 and a range from 50, frame 50 passes 0 and 48 without a sign and frame 96 is forced.
    while (next_start < starts.size() && starts[next_start] <= m.frame) {
      if (starts[next_start] == m.frame) sign = CutSign::forced;
      ++next_start;
    }
    pool(m, sign);
  };
  // Two of each: one frame's being measured while the next is decoded.
  DecodedPicture decoded[2];
  ChromaUpsampler upsamplers[2];
  Picture pictures[2];
  // Declared after the buffers on purpose: the destructor of a std::async future waits for its
  // thread, so when an exception leaves this function the thread ends before the pictures it uses
  // are destroyed.
  std::future<Measured> in_flight;
  int slot = 0;
  FramesOfRange frames(source, index.get(), read.first, read.last);
  size_t frame = 0;
  bool first_picture = true;
  while (frames.next(&decoded[slot], &frame)) {
    InterruptionWatch::check();
    if (first_picture) warn_of_assumptions(source, o.assume_pq, io);
    first_picture = false;
    // std::launch::async starts the work at once instead of at get(). std::async copies its
    // arguments, hence std::ref for the buffers; `frame` is copied, as the loop changes it.
    std::future<Measured> next = std::async(std::launch::async, measure, std::cref(decoded[slot]),
                                            std::ref(upsamplers[slot]), std::ref(pictures[slot]), frame);
    // Waiting for the older frame here keeps the results in order and frees its slot, which the
    // next turn decodes into.
    if (in_flight.valid()) take(in_flight.get());
    in_flight = std::move(next);
    slot ^= 1;
  }
  if (in_flight.valid()) take(in_flight.get());
  // Must follow the last take(): the final frames never get their full look-ahead and would
  // otherwise stay in `waiting`.
  decide(true);
  progress.finish();
  // Also keeps finish_scene() and PartialBuilder::finish() from being reached without a single
  // frame.
  if (measured == 0) throw CommandError(o.input + ": no pictures" + (range.first > 0 ? " in --frames" : ""));
  if (!range.whole() && last_measured < range.last)
    io.err << "velmora: warning: --frames " << range.text() << ": the video ends at frame " << last_measured
           << "; measured frames " << range.first << " to " << last_measured << "\n";
  // A chunked encoder's list made for another cut of the film.
  if (scene_list.frames && range.whole() && *scene_list.frames != measured)
    io.err << "velmora: warning: " << o.scenes << " describes " << counted(*scene_list.frames, "frame", "frames") << ", "
           << o.input << " has " << measured << "\n";
  if (o.partial) {
    partial.finish(identity);
    if (file) file->commit();
    io.err << "velmora: measured " << counted(measured, "frame", "frames") << " of " << identity.frames
           << " into a partial\n";
    return 0;
  }
  // No cut follows the last scene, so it is written here, before the JSON is closed and the scene
  // list is taken from `scenes`.
  scenes->write(finish_scene(std::move(scene)));
  writer->finish();
  if (!o.scenes_out.empty()) write_scene_list(o.scenes_out, scenes->scene_starts(), scenes->frames());
  if (file) file->commit();
  scenes->summary(io.err);
  return 0;
}

}  // namespace

// The parser keeps references into *o and runs the callback after this function has returned; the
// callback's copy of the shared pointer keeps the options alive. `io` and `result` are held by
// reference and must outlive the parsing.
void add_generate_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<GenerateOptions>();
  CLI::App* sub = app.add_subcommand("generate", "Measure HDR10+ metadata from the pictures of HDR10 video");
  sub->add_option("input", o->input, "HEVC or AV1 video with pictures")->required()->each(note_input_file);
  sub->add_option("-o,--output", o->output, "The JSON file (standard output when not given)");
  sub->add_option("--scenes", o->scenes,
                  "auto: scenes found from the pictures; none: every frame its own; FILE: the first frame of each "
                  "scene, one number a line, or Av1an's scenes.json (- for standard input)");
  sub->add_option("--scenes-out", o->scenes_out, "Write the scenes as Av1an's scenes.json, for chunked encoders");
  add_scene_detection_options(*sub, o->cuts);
  sub->add_option("--crop", o->crop, "auto: leave out black bars; none; or X,Y,W,H");
  sub->add_option("--frames", o->frames, "A-B: only these frames (from 0)");
  sub->add_option("--chunk", o->chunk, "I/N: only chunk I (from 0) of the film cut into N, as velmora plan cuts it");
  sub->add_flag("--partial", o->partial,
                "Write the frames' partial result, which velmora merge joins with the other chunks' into the film's "
                "JSON");
  // The range starts at 1, so 0 cannot be typed and stays free to mean no curve.
  sub->add_option("--target-display", o->target,
                  "cd/m2: per scene a tone curve for a display of this peak (the module's curve for the scene's "
                  "statistics), and the target named")
      ->check(CLI::Range(1u, kLargestTargetCdM2));
  sub->add_flag("--compare", o->compare, "Per frame, the measured statistics beside the ones the input carries");
  sub->add_option("--threads", o->threads, "Threads for decoding and measuring (0: all)");
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->callback([o, &io, &result] { result.status = run_generate(*o, io); });
}

}  // namespace velmora_cli
