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

#include "commands/scene_options.h"
#include "commands/subcommands.h"
#include "host/pq_curve.h"
#include "host/target_display_curve.h"
#include "media/hdr10plus_checks.h"
#include "host/tool_version.h"
#include "media/hdr10plus_json.h"
#include "media/hdr10plus_t35.h"
#include "media/input_stream.h"
#include "media/metadata_input.h"
#include "render/light_statistics.h"
#include "render/measured_record.h"
#include "render/picture_input.h"
#include "render/picture_source.h"
#include "render/piped_metadata.h"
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

struct GenerateOptions {
  std::string input, output = "-";
  std::string scenes = "auto";
  std::string scenes_out;
  SceneCutSettings cuts;
  std::string crop = "none";
  std::string frames;
  unsigned threads = 0;
  uint32_t target = 0;  // cd/m2; 0: no curve
  bool compare = false;
  bool assume_pq = false;
};


// "X,Y,W,H" within a picture of `width` x `height`.
PixelWindow parse_crop(const std::string& text, int width, int height) {
  PixelWindow w;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &w.x, &w.y, &w.width, &w.height, &tail) != 4 || w.x < 0 || w.y < 0 ||
      w.width <= 0 || w.height <= 0 || w.x + w.width > width || w.y + w.height > height)
    throw UsageError("--crop \"" + text + "\": X,Y,W,H of a window within the " + std::to_string(width) + "x" +
                     std::to_string(height) + " picture, or auto, or none");
  return w;
}

// One scene being measured: its frames' pooled statistics and, for
// --crop auto, the windows they were measured over.
struct SceneInProgress {
  LightStatistics pooled;
  PixelWindow window;  // the union of the frames' windows
  uint64_t measured_area = 0;  // the frames' windows' areas, summed
  uint64_t picture_area = 0;  // the largest picture's
  size_t first_frame = 0;
  size_t frame_count = 0;
  size_t frames() const { return frame_count; }
};

std::string cd_m2_text(uint32_t steps) { return fixed_text(static_cast<double>(steps) / kLightStepsPerCdM2, 1); }

// --compare: one frame's measured statistics beside the ones it carries.
void compare_frame(size_t frame, const LightStatistics& s, const HDR10PlusParsedMetaData* carried, std::ostream& out) {
  out << "frame " << frame << ": measured maxSCL " << cd_m2_text(s.largest(0)) << ", " << cd_m2_text(s.largest(1))
      << ", " << cd_m2_text(s.largest(2)) << " cd/m2, average " << cd_m2_text(s.average()) << ", 99% "
      << cd_m2_text(s.percentile(99));
  if (carried == nullptr || carried->num_windows == 0) {
    out << "; carries no metadata\n";
    return;
  }
  const HDR10PlusParsedMetaData& c = *carried;
  const uint32_t top = std::max(c.maxscl[0][0], std::max(c.maxscl[0][1], c.maxscl[0][2]));
  out << "; carried " << cd_m2_text(c.maxscl[0][0]) << ", " << cd_m2_text(c.maxscl[0][1]) << ", "
      << cd_m2_text(c.maxscl[0][2]) << ", average " << cd_m2_text(c.average_maxrgb[0]);
  const int i99 = distribution_entry(c, 99);
  if (i99 >= 0) {
    const uint32_t p99 = c.distribution_maxrgb_percentiles[0][i99];
    out << ", 99% " << cd_m2_text(p99) << "; " << fixed_text(100 * s.share_above(p99), 1)
        << "% of the pixels above the carried 99%";
  }
  out << ", " << fixed_text(100 * s.share_above(top), 1) << "% above the carried maxSCL\n";
}

int run_generate(const GenerateOptions& o, Io& io) {
  const bool piped = o.input == velmora_media::kStandardInputName;
  if (!piped) check_picture_input(o.input);
  const FrameRange range = parse_frames(o.frames);
  const bool from_file = o.scenes != "auto" && o.scenes != "none";
  if (from_file && o.scenes == "-" && o.input == "-")
    throw UsageError("--scenes -: standard input is the video's");
  const velmora_media::SceneList scene_list =
      from_file ? read_scene_option("--scenes", o.scenes, {"auto", "none"}) : velmora_media::SceneList{};
  const std::vector<size_t>& starts = scene_list.starts;
  const unsigned threads = bounded_threads(o.threads);
  // Standard input is read once: --compare's carried metadata comes from
  // the same read as the pictures, ahead of them, and the progress line
  // has no total.
  std::unique_ptr<PipedMetadata> piped_metadata;
  if (piped && o.compare) piped_metadata = std::make_unique<PipedMetadata>();
  const std::unique_ptr<PictureSource> opened =
      piped_metadata ? std::make_unique<PictureSource>(
                           [&piped_metadata](uint8_t* into, size_t count) { return piped_metadata->read(into, count); },
                           velmora_media::input_name(o.input), static_cast<int>(threads), "generate")
                     : std::make_unique<PictureSource>(o.input, static_cast<int>(threads), "generate");
  PictureSource& source = *opened;
  // The carried metadata for --compare, and the frame count for the
  // progress line: eight bytes a frame, the payloads once per change.
  std::unique_ptr<DecodedInput> carried;
  if (!piped && (o.compare || io.err_is_terminal))
    carried = std::make_unique<DecodedInput>(picture_metadata(o.input));
  const size_t frames_known = carried ? carried->input.timeline.frames.size() : 0;
  std::unique_ptr<OutputFile> file;
  if (o.output != "-") file = std::make_unique<OutputFile>(o.output);
  if (!o.scenes_out.empty()) refuse_to_replace_an_input(o.scenes_out);
  std::ostream& out = file ? file->stream() : io.out;
  std::ostream& report = file ? io.out : io.err;
  velmora_media::Hdr10PlusJsonWriter writer(out, o.target > 0, "velmora", tool_version());
  const size_t wanted = frames_known == 0 ? 0 : std::min(frames_known, range.last + 1) - std::min(frames_known, range.first);
  ProgressLine progress(io.err, io.err_is_terminal, "generate:", wanted);

  SceneInProgress scene;
  size_t scene_id = 0, written = 0;
  double worst_fit = 0;
  std::vector<size_t> scene_starts;  // for --scenes-out, numbered as written
  auto write_scene = [&] {
    if (scene.frames() == 0) return;
    // Frames measured over a smaller window than the scene's had only
    // black beside it.
    const uint64_t area = static_cast<uint64_t>(scene.window.width) * static_cast<uint64_t>(scene.window.height);
    scene.pooled.add_black(area * scene.frames() - scene.measured_area);
    const std::string frames_text = "scene " + std::to_string(scene_id) + " (frames " +
                                    std::to_string(scene.first_frame) + " to " +
                                    std::to_string(scene.first_frame + scene.frames() - 1) + ")";
    if (o.crop == "auto")
      report << frames_text << ": crop " << scene.window.x << "," << scene.window.y << "," << scene.window.width
             << "," << scene.window.height << "\n";
    const uint32_t share = scene.picture_area == 0 ? 0
                           : static_cast<uint32_t>(std::lround(100.0 * static_cast<double>(area) / static_cast<double>(scene.picture_area)));
    HDR10PlusParsedMetaData m = record_of(scene.pooled, share);
    if (o.target > 0) {
      const TargetCurveFit fit = write_target_curve(&m, o.target);
      worst_fit = std::max(worst_fit, fit.largest_difference_codes);
      if (fit.identity)
        report << frames_text << ": the scene peak " << fixed_text(fit.scene_peak_cd_m2, 1) << " cd/m2 fits " << o.target
               << " cd/m2: a straight curve for a display of " << m.targeted_system_display_maximum_luminance
               << " cd/m2 (profile B), which shows it as it is\n";
      else
        report << frames_text << ": curve for " << o.target << " cd/m2 within "
               << fixed_text(fit.largest_difference_codes, 2)
               << " ten-bit PQ codes of the statistics curve up to the scene peak "
               << fixed_text(fit.scene_peak_cd_m2, 1) << " cd/m2"
               << (m.targeted_system_display_maximum_luminance != o.target
                       ? " (written as the curve for " + std::to_string(m.targeted_system_display_maximum_luminance) +
                             " cd/m2, which the library adapts to " + std::to_string(o.target) + ")"
                       : std::string())
               << "\n";
      if (fit.largest_difference_codes > kLargestFitCodes)
        io.err << "velmora: warning: " << frames_text << ": the curve departs by more than "
               << number_text(kLargestFitCodes)
               << " codes: the payload's knee steps and " << velmora_media::kHdr10PlusLargestAnchors
               << " anchors do not follow the statistics curve closer\n";
    }
    scene_starts.push_back(written);
    for (size_t i = 0; i < scene.frames(); ++i)
      writer.add({&m, static_cast<uint32_t>(scene_id), static_cast<uint32_t>(i), written++});
    ++scene_id;
    scene = SceneInProgress{};
  };
  // One frame's chroma upsampling and measurement, on threads of their
  // own while the next frame is decoded.
  struct Measured {
    size_t frame = 0;
    int width = 0, height = 0;
    PixelWindow window;
    LightStatistics light;
  };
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
      m.window = parse_crop(o.crop, picture.width, picture.height);
    }
    if (!m.window.empty()) m.light = measure_light(picture, m.window, static_cast<int>(threads));
    return m;
  };
  size_t next_start = 0, measured = 0;
  // Pooling a frame into its scene, once it is known whether it cuts.
  auto pool = [&](const Measured& m, bool cut) {
    const LightStatistics& s = m.light;
    if (from_file) {
      while (next_start < starts.size() && starts[next_start] <= m.frame) {
        cut = cut || (starts[next_start] == m.frame && scene.frames() > 0);
        ++next_start;
      }
    }
    if (cut) write_scene();
    if (scene.frames() == 0) scene.first_frame = m.frame;
    scene.picture_area = std::max(scene.picture_area, static_cast<uint64_t>(m.width) * static_cast<uint64_t>(m.height));
    scene.pooled.add(s);
    scene.window = joined(scene.window, m.window);
    scene.measured_area += static_cast<uint64_t>(m.window.width) * static_cast<uint64_t>(m.window.height);
    ++scene.frame_count;
    progress.update(++measured);
  };
  // The detector decides a frame a few frames later; those wait here.
  SceneCutDetector detector(o.cuts);
  std::deque<Measured> waiting;
  auto take = [&](Measured m) {
    if (o.compare && piped_metadata) {
      const std::optional<HDR10PlusParsedMetaData> record = piped_metadata->record_of(m.frame);
      compare_frame(m.frame, m.light, record ? &*record : nullptr, report);
    } else if (o.compare) {
      const auto& timeline = carried->input.timeline.frames;
      const size_t payload = m.frame < timeline.size() ? static_cast<size_t>(timeline[m.frame].payload) : velmora_media::kNoPayload;
      const DecodedPayload* p = payload == velmora_media::kNoPayload ? nullptr : &carried->payloads[payload];
      compare_frame(m.frame, m.light, p != nullptr && p->status == 0 ? &p->record : nullptr, report);
    }
    if (o.scenes != "auto") return pool(m, scene.frames() > 0 && o.scenes == "none");
    detector.add(frame_light(m.light));
    waiting.push_back(std::move(m));
    for (; detector.decided(); waiting.pop_front()) pool(waiting.front(), detector.take());
  };
  // Two of each: one frame's being measured while the next is decoded.
  DecodedPicture decoded[2];
  ChromaUpsampler upsamplers[2];
  Picture pictures[2];
  std::future<Measured> in_flight;
  int slot = 0;
  for (size_t frame = 0; frame <= range.last && source.next_decoded(&decoded[slot]); ++frame) {
    InterruptionWatch::check();
    if (frame == 0) warn_of_assumptions(source, o.assume_pq, io);
    if (frame < range.first) continue;
    std::future<Measured> next = std::async(std::launch::async, measure, std::cref(decoded[slot]),
                                            std::ref(upsamplers[slot]), std::ref(pictures[slot]), frame);
    if (in_flight.valid()) take(in_flight.get());
    in_flight = std::move(next);
    slot ^= 1;
  }
  if (in_flight.valid()) take(in_flight.get());
  detector.finish();
  for (; detector.decided(); waiting.pop_front()) pool(waiting.front(), detector.take());
  write_scene();
  progress.finish();
  if (written == 0) throw CommandError(source.name() + ": no pictures" + (range.first > 0 ? " in --frames" : ""));
  writer.finish();
  // A chunked encoder's list made for another cut of the film.
  if (scene_list.frames && o.frames.empty() && *scene_list.frames != written)
    io.err << "velmora: warning: " << o.scenes << " describes " << counted(*scene_list.frames, "frame", "frames") << ", "
           << o.input << " has " << written << "\n";
  if (!o.scenes_out.empty()) write_scene_list(o.scenes_out, scene_starts, written);
  if (file) file->commit();
  io.err << "velmora: measured " << counted(written, "frame", "frames") << " in " << counted(scene_id, "scene", "scenes");
  if (o.target > 0) io.err << "; every curve within " << fixed_text(worst_fit, 2) << " ten-bit PQ codes";
  io.err << "\n";
  return 0;
}

}  // namespace

void add_generate_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<GenerateOptions>();
  CLI::App* sub = app.add_subcommand("generate", "Measure HDR10+ metadata from the pictures of HDR10 video");
  sub->add_option("input", o->input, "HEVC or AV1 video with pictures (- for standard input, read once)")
      ->required()
      ->each(note_input_file);
  sub->add_option("-o,--output", o->output, "The JSON file (standard output when not given)");
  sub->add_option("--scenes", o->scenes,
                  "auto: scenes found from the pictures; none: every frame its own; FILE: the first frame of each "
                  "scene, one number a line, or Av1an's scenes.json (- for standard input)");
  sub->add_option("--scenes-out", o->scenes_out, "Write the scenes as Av1an's scenes.json, for chunked encoders");
  add_scene_detection_options(*sub, o->cuts);
  sub->add_option("--crop", o->crop, "auto: leave out black bars; none; or X,Y,W,H");
  sub->add_option("--frames", o->frames, "A-B: only these frames (from 0)");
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
