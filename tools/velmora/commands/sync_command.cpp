// `velmora sync`: HDR10+ metadata made for one cut of a film fitted to
// another cut's video. The video's frames are measured as generate
// measures them and cut into shots; the shots are matched to the
// metadata's scenes by their pooled light, and frames within each pair
// aligned in order. Each video frame gets the entry of the frame it came
// from; frames with no counterpart get metadata measured from their own
// shot, and are listed.
#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/scene_options.h"
#include "commands/subcommands.h"
#include "host/decoded_frames.h"
#include "host/input_options.h"
#include "host/pq_curve.h"
#include "host/tool_version.h"
#include "media/frame_edits.h"
#include "media/hdr10plus_json.h"
#include "render/cut_alignment.h"
#include "render/light_statistics.h"
#include "render/measured_record.h"
#include "render/picture_input.h"
#include "render/picture_source.h"
#include "render/scene_cuts.h"
#include "support/command.h"
#include "support/interruption.h"
#include "support/number_text.h"
#include "support/output_files.h"
#include "support/parallel_jobs.h"
#include "support/progress_line.h"
#include "support/read_inputs.h"

namespace velmora_cli {

namespace {

// Below this confidence the metadata is taken not to describe the video:
// a true re-cut matches nearly every frame (inserts aside); another film's
// shots find no counterpart or poor ones.
constexpr double kLeastConfidence = 0.5;

struct SyncOptions {
  std::string video, metadata, output = "-", edits_out;
  bool report = false, force = false, assume_pq = false;
  // 0 stands for all threads; bounded_threads turns it into the number used.
  unsigned threads = 0;
  // A re-cut leaves shots of one frame.
  SceneCutSettings cuts{0.3, 1};
};

// What the video measures: each frame's levels, its shots with their
// pooled levels and the record generate would write for each.
struct MeasuredVideo {
  std::vector<LightLevels> frames;
  std::vector<ShotSpan> shots;
  // Runs parallel to `shots`: close_shot adds to both together, so one index serves both.
  std::vector<HDR10PlusParsedMetaData> shot_records;
};

// Frames pass through in film order: decoded here, measured on another thread, handed to the
// detector by take, and pooled into a shot by drain once the detector has decided on them. The
// detector may decide on a frame only after seeing later ones, so full statistics wait in a queue
// until then. The shots returned follow each other without gaps and cover every frame.
MeasuredVideo measure_video(const SyncOptions& o, Io& io) {
  check_picture_input(o.video);
  const unsigned threads = bounded_threads(o.threads);
  PictureSource source(o.video, static_cast<int>(threads));
  // The frame count for the progress line, as generate finds it: only
  // where the line is drawn.
  const size_t total = io.err_is_terminal ? picture_metadata(o.video).input.timeline.frames.size() : 0;
  ProgressLine progress(io.err, io.err_is_terminal, "sync:", total);
  MeasuredVideo v;
  SceneCutDetector detector(o.cuts);
  std::deque<LightStatistics> waiting;
  LightStatistics pooled;
  ShotSpan shot;
  // Does nothing while the shot is empty, so a cut reported at the very first frame does not leave
  // a shot of no frames. The record states a share of 100 because whole pictures are measured
  // here, with no crop.
  auto close_shot = [&] {
    if (shot.count == 0) return;
    shot.pooled = frame_light(pooled).levels;
    v.shots.push_back(shot);
    v.shot_records.push_back(record_of(pooled, 100));
    pooled = LightStatistics{};
    shot = ShotSpan{};
  };
  size_t decided = 0;
  // The front of `waiting` is always frame `decided`, as both advance together. A cut closes the
  // open shot before the frame is pooled, so the frame that starts a shot counts towards the new
  // one.
  auto drain = [&] {
    for (; detector.decided(); waiting.pop_front(), ++decided) {
      if (detector.take()) close_shot();
      if (shot.count == 0) shot.first = decided;
      ++shot.count;
      pooled.add(waiting.front());
    }
  };
  auto take = [&](LightStatistics s) {
    // The levels are taken before the statistics are moved into the queue, which leaves `s`
    // unusable.
    const FrameLight light = frame_light(s);
    v.frames.push_back(light.levels);
    detector.add(light);
    waiting.push_back(std::move(s));
    drain();
    progress.update(v.frames.size());
  };
  // One frame measured while the next is decoded, as generate does.
  auto measure = [threads, &source](const DecodedPicture& decoded, ChromaUpsampler& upsampler, Picture& picture) {
    upsampler.picture_of(decoded, &picture, source.name());
    return measure_light(picture, PixelWindow{0, 0, picture.width, picture.height}, static_cast<int>(threads));
  };
  DecodedPicture decoded[2];
  ChromaUpsampler upsamplers[2];
  Picture pictures[2];
  // Declared after the buffers so that it is destroyed before them: the future of std::async waits
  // for its task, so an exception cannot free a picture that is still being measured.
  std::future<LightStatistics> in_flight;
  int slot = 0;
  for (size_t frame = 0; source.next_decoded(&decoded[slot]); ++frame) {
    InterruptionWatch::check();
    if (frame == 0) warn_of_assumptions(source, o.assume_pq, io);
    std::future<LightStatistics> next =
        std::async(std::launch::async, measure, std::cref(decoded[slot]), std::ref(upsamplers[slot]), std::ref(pictures[slot]));
    // Waiting for the older frame here keeps the results in film order and frees its slot. Frame 2
    // is decoded into slot 0 only after frame 0's measurement has been collected, while frame 1
    // may still be running in slot 1; hence the two upsamplers and pictures.
    if (in_flight.valid()) take(in_flight.get());
    in_flight = std::move(next);
    slot ^= 1;
  }
  if (in_flight.valid()) take(in_flight.get());
  // After the last frame there is nothing left to wait for, so the detector settles the frames
  // still open, drain pools them, and close_shot ends the last shot, which no cut follows. The
  // order of these three calls matters.
  detector.finish();
  drain();
  close_shot();
  progress.finish();
  if (v.frames.empty()) throw CommandError(o.video + ": no pictures");
  return v;
}

// The levels a record states: its average and percentiles, as PQ signal.
LightLevels levels_of(const HDR10PlusParsedMetaData& m) {
  // These fill slots 1 to 6 of the levels, after the average in slot 0. They have to match what
  // frame_light puts there for the video, since align_cuts compares the two.
  static constexpr uint8_t kPercentages[] = {25, 50, 75, 90, 95, 99};
  auto signal = [](uint32_t steps) { return static_cast<float>(pq_signal(static_cast<double>(steps) / kLightStepsPerCdM2)); };
  LightLevels l{};
  l[0] = signal(m.average_maxrgb[0]);
  const int n = std::min<int>(m.num_distribution_maxrgb_percentiles[0], 15);
  for (size_t k = 0; k < 6; ++k) {
    // The entry at that percentage, else the nearest above it.
    int best = -1;
    // Picks the smallest stated percentage that is not below the wanted one. With entries at 50
    // and 90 only, 75 takes the value at 90, while 95 finds none and falls back to the average.
    for (int i = 0; i < n; ++i)
      if (m.distribution_maxrgb_percentages[0][i] >= kPercentages[k] &&
          (best < 0 || m.distribution_maxrgb_percentages[0][i] < m.distribution_maxrgb_percentages[0][best]))
        best = i;
    l[k + 1] = best < 0 ? l[0] : signal(m.distribution_maxrgb_percentiles[0][best]);
  }
  return l;
}

// "0-47, 300, 310-311", or "none".
std::string frame_ranges(const std::vector<size_t>& frames) {
  if (frames.empty()) return "none";
  std::string text;
  // Expects ascending frame numbers; each round takes the longest run of consecutive ones. From 0,
  // 1, 2, 5 it makes "0-2, 5".
  for (size_t i = 0; i < frames.size();) {
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(frames[i]) + (j > i ? "-" + std::to_string(frames[j]) : "");
    i = j + 1;
  }
  return text;
}

// Checks and decodes the metadata first, so that faults in it show before the long measuring of
// the video. Then it aligns the two cuts, stops on low confidence unless forced, and writes one
// JSON frame for each video frame. The output file is committed near the end, so an error before
// that leaves without committing it.
int run_sync(const SyncOptions& o, Io& io) {
  if (o.metadata == "-" && o.video == "-") throw UsageError("--metadata -: standard input is the video's");
  InputOptions metadata_input;
  metadata_input.path = o.metadata;
  const DecodedInput m = decode_input(load_input(metadata_input));
  const std::string m_name = velmora_media::input_name(o.metadata);
  const auto& timeline = m.input.timeline.frames;
  if (timeline.empty()) throw CommandError(m_name + ": no frames, so no metadata to fit");
  std::vector<LightLevels> entries(timeline.size());
  for (size_t f = 0; f < timeline.size(); ++f) {
    if (timeline[f].payload == velmora_media::kNoPayload)
      throw CommandError(m_name + ": " + frame_label(f) + " has no metadata");
    // Consecutive frames often share a payload; its status was checked and its levels worked out
    // at the first of them.
    if (f > 0 && timeline[f].payload == timeline[f - 1].payload) {
      entries[f] = entries[f - 1];
      continue;
    }
    const DecodedPayload& p = m.payloads[timeline[f].payload];
    if (p.status != 0)
      throw CommandError(m_name + ": " + frame_label(f) + ": its payload ends before the metadata does (decoder status " +
                         std::to_string(p.status) + ")");
    entries[f] = levels_of(p.record);
  }
  std::vector<uint32_t> scene_of_entry(timeline.size());
  for (size_t f = 0; f < timeline.size(); ++f) scene_of_entry[f] = m.scene_of_frame[f];
  const std::vector<ShotSpan> m_shots = entry_shots(entries, scene_of_entry);

  // Outputs that would replace an input are refused before the video is
  // read.
  std::unique_ptr<OutputFile> file;
  if (o.output != "-") file = std::make_unique<OutputFile>(o.output);
  if (!o.edits_out.empty()) refuse_to_replace_an_input(o.edits_out);
  const MeasuredVideo v = measure_video(o, io);
  const CutAlignment a = align_cuts(v.shots, v.frames, m_shots, entries);
  const size_t n = v.frames.size();
  // The shots cover all frames, so every element is set by the loop below.
  std::vector<size_t> shot_of(n);
  for (size_t s = 0; s < v.shots.size(); ++s)
    for (size_t i = 0; i < v.shots[s].count; ++i) shot_of[v.shots[s].first + i] = s;
  std::vector<size_t> unmatched;
  for (size_t i = 0; i < n; ++i)
    if (a.entry_of_frame[i] == kNoEntry) unmatched.push_back(i);

  io.err << "velmora: no counterpart: " << frame_ranges(unmatched) << "\n";
  io.err << "velmora: confidence " << fixed_text(a.confidence, 3) << " that " << m_name << " describes " << o.video
         << "\n";
  if (a.confidence < kLeastConfidence) {
    if (!o.force)
      throw CommandError(m_name + " does not describe the pictures of " + o.video + ": confidence " +
                         fixed_text(a.confidence, 3) + ", below " + number_text(kLeastConfidence) +
                         " (another film, or metadata that does not follow its pictures; --force writes it all the same)");
    io.err << "velmora: warning: confidence " << fixed_text(a.confidence, 3) << " is below " << number_text(kLeastConfidence)
           << ": " << m_name << " may not describe " << o.video << "\n";
  }

  // Returns a reference into `m` or `v`, without copying the record. An unmatched frame gets the
  // record of its whole shot, even if other frames of that shot were matched.
  auto record_at = [&](size_t i) -> const HDR10PlusParsedMetaData& {
    const size_t e = a.entry_of_frame[i];
    return e == kNoEntry ? v.shot_records[shot_of[i]] : m.payloads[timeline[e].payload].record;
  };
  // The writer is told at its construction whether curves are used, so all records are looked
  // through before the first is written.
  bool curve = false;
  for (size_t i = 0; i < n; ++i) curve = curve || velmora_media::uses_curve(record_at(i));
  // A scene ends where the metadata's does, and where frames with no
  // counterpart begin or end a shot.
  auto starts_scene = [&](size_t i) {
    if (i == 0) return true;
    const size_t e = a.entry_of_frame[i], d = a.entry_of_frame[i - 1];
    if ((e == kNoEntry) != (d == kNoEntry)) return true;
    if (e == kNoEntry) return shot_of[i] != shot_of[i - 1];
    // Going back in the metadata also starts a scene, even within one scene number: after entries
    // 10 and 11, entry 5 begins a new one.
    return m.scene_of_frame[e] != m.scene_of_frame[d] || e < d;
  };

  std::ostream& out = file ? file->stream() : io.out;
  // With the JSON on standard output, the report moves to standard error so that the two do not
  // mix.
  std::ostream& report = file ? io.out : io.err;
  velmora_media::Hdr10PlusJsonWriter writer(out, curve, "velmora", tool_version());
  uint32_t scene = 0, scene_frame = 0;
  for (size_t i = 0; i < n; ++i) {
    // Frame 0 is left out because starts_scene holds for it as well, and the first scene would
    // then be number 1 instead of 0.
    if (i > 0 && starts_scene(i)) {
      ++scene;
      scene_frame = 0;
    } else if (i > 0) {
      ++scene_frame;
    }
    writer.add({&record_at(i), scene, scene_frame, i});
  }
  writer.finish();

  const velmora_media::FoundEdits found = velmora_media::edits_for_frame_map(a.entry_of_frame, timeline.size());
  if (o.report) {
    // Groups frames exactly as the scenes were written. A run never mixes matched and unmatched
    // frames, so when its first frame has an entry, its last has one too. The confidence shown is
    // that of the shot holding the run's first frame.
    for (size_t i = 0; i < n;) {
      size_t j = i;
      while (j + 1 < n && !starts_scene(j + 1)) ++j;
      report << "frames " << i << "-" << j << ": ";
      const size_t e = a.entry_of_frame[i];
      if (e == kNoEntry) {
        report << "no counterpart, measured\n";
      } else {
        report << "from " << m_name << " frames " << e << "-" << a.entry_of_frame[j] << " (scene "
               << m.scene_of_frame[e] << "), confidence " << fixed_text(a.shot_quality[shot_of[i]], 2) << "\n";
      }
      i = j + 1;
    }
    std::vector<size_t> removed;
    for (const velmora_media::FrameRemoval& r : found.edits.remove)
      for (size_t f = r.first; f <= r.last; ++f) removed.push_back(f);
    report << "removed from " << m_name << ": " << frame_ranges(removed) << "\n";
    for (const velmora_media::FrameDuplicate& d : found.edits.duplicate)
      report << "repeated: entry " << d.source << " (after the removes) " << counted(d.length, "more time", "more times")
             << "\n";
    report << "inserted (no counterpart): " << frame_ranges(unmatched) << "\n";
  }
  if (!o.edits_out.empty()) {
    if (found.approximated.size() > unmatched.size())
      io.err << "velmora: warning: an edit list only removes and repeats entries: frames "
             << frame_ranges(found.approximated) << " repeat the entry before them in " << o.edits_out << "\n";
    write_file_atomically(o.edits_out, velmora_media::frame_edits_json(found.edits));
  }
  // Comes after the edit list, so a failure to write that list leaves the main output uncommitted.
  if (file) file->commit();
  io.err << "velmora: wrote " << counted(n, "frame", "frames") << " in " << counted(scene + 1, "scene", "scenes") << ", "
         << (n - unmatched.size()) << " from " << m_name << "\n";
  return 0;
}

}  // namespace

// CLI11 fills the options in while parsing, after this function has returned, so the callback
// shares their ownership. `io` and `result` are held by reference and have to outlive the parse.
void add_sync_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<SyncOptions>();
  CLI::App* sub = app.add_subcommand("sync", "Fit HDR10+ metadata made for another cut of a film to this video's frames");
  sub->add_option("video", o->video, "HEVC or AV1 video with pictures")->required()->each(note_input_file);
  sub->add_option("--metadata", o->metadata, "The other cut's metadata: JSON, video or any input the tool reads")
      ->required()
      ->each(note_input_file);
  sub->add_option("-o,--output", o->output, "The JSON file (standard output when not given)");
  sub->add_option("--edits-out", o->edits_out, "Write the edit list found, as editor JSON for edit");
  sub->add_flag("--report", o->report, "Print what each run of frames came from and the edits found");
  sub->add_flag("--force", o->force, "Write the result even when the metadata does not seem to describe the video");
  sub->add_option("--threads", o->threads, "Threads for decoding and measuring (0: all)");
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->callback([o, &io, &result] { result.status = run_sync(*o, io); });
}

}  // namespace velmora_cli
