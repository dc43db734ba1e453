// `velmora edit` (also `editor`, as users of the common open HDR10+ tool
// type it): a metadata stream made for one cut of a film fitted to
// another by removing and duplicating entries, shifting it by an offset,
// and splitting its scenes anew, written in the common JSON layout with
// every scene field worked out again.
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commands/scene_options.h"
#include "commands/subcommands.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/input_options.h"
#include "host/tool_version.h"
#include "media/frame_edits.h"
#include "media/hdr10plus_json.h"
#include "support/command.h"
#include "support/number_text.h"
#include "support/output_files.h"
#include "support/parallel_jobs.h"
#include "support/read_inputs.h"

namespace velmora_cli {

namespace {

// What follows this prefix in --scene-cuts is the path of a video; text without it is handed to
// read_scene_option() as a scene list.
constexpr const char* kAutoFrom = "auto-from:";

// Filled while the command line is parsed and read once by run_edit(). The offset stays text so
// that parse_offset() can refuse it with its own message, and offset_given tells an empty value,
// which is an error, from an option left out, which means 0.
struct EditOptions {
  InputOptions input;
  std::string output = "-";
  std::string edits;
  std::vector<std::string> remove, duplicate;
  std::string offset;
  bool offset_given = false;
  std::string scene_cuts;
  SceneCutSettings cuts;
};

// "--offset K": a whole number, either sign.
long long parse_offset(const std::string& text) {
  size_t used = 0;
  long long v = 0;
  try {
    // stoll() stops at the first character that is no digit, so `used` must reach the end: "12x"
    // uses 2 of 3 characters and is refused. A number out of range throws and leaves `used` at 0,
    // which fails the same test. Leading spaces count as used, hence the separate isspace() check.
    v = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || std::isspace(static_cast<unsigned char>(text[0])))
    throw UsageError("--offset \"" + text + "\": a whole number of frames (K > 0 repeats the first entry K times "
                     "before it, K < 0 drops the first -K)");
  return v;
}

// The edit list of --edits and the options, joined.
velmora_media::FrameEdits edits_of(const EditOptions& o) {
  velmora_media::FrameEdits edits;
  // The file's entries come first and those of the options are appended, so one
  // apply_frame_edits() call sees them all.
  if (!o.edits.empty()) edits = velmora_media::read_frame_edits(o.edits);
  for (const std::string& r : o.remove) edits.remove.push_back(velmora_media::parse_removal(r, "--remove"));
  for (const std::string& d : o.duplicate) edits.duplicate.push_back(velmora_media::parse_duplicate_option(d));
  return edits;
}

// The first frames of the scenes --scene-cuts names, in the output's
// frame numbers.
std::vector<size_t> scene_cuts_of(const EditOptions& o, size_t frames, Io& io) {
  // No option means no extra cuts; the output then keeps only the cuts its input's scenes give.
  if (o.scene_cuts.empty()) return {};
  std::vector<size_t> starts;
  if (o.scene_cuts.rfind(kAutoFrom, 0) == 0) {
    const std::string video = o.scene_cuts.substr(std::string(kAutoFrom).size());
    if (video.empty()) throw UsageError("--scene-cuts auto-from:VIDEO names the video whose scenes are found");
    // The option's own each() noted the whole text, prefix included, so the bare path is noted
    // here.
    note_input_file(video);
    // The scene detection settings matter on this path only; a list is taken as it stands.
    starts = find_scene_starts(video, o.cuts, bounded_threads(0));
  } else {
    const velmora_media::SceneList list = read_scene_option("--scene-cuts", o.scene_cuts, {});
    starts = list.starts;
    // A differing frame count is only a warning, since the starts may still fit; a start that does
    // not fit is refused below.
    if (list.frames && *list.frames != frames)
      io.err << "velmora: warning: " << o.scene_cuts << " describes " << counted(*list.frames, "frame", "frames")
             << ", the edited metadata has " << frames << "\n";
  }
  // Looks at the last start alone, so the list has to be in ascending order. With 100 frames left,
  // a start at 99 passes and one at 100 fails.
  if (!starts.empty() && starts.back() >= frames)
    throw CommandError("--scene-cuts: a scene starts at frame " + std::to_string(starts.back()) + ", past the last of the " +
                       counted(frames, "frame", "frames") + " the edits leave");
  return starts;
}

// Works on `source`, a list of input frame numbers in output order: edits and offset reshape that
// list, and only then are records fetched and written. The options are parsed before the input is
// loaded, so a mistyped one fails early.
int run_edit(const EditOptions& o, Io& io) {
  // Each comparison adds 0 or 1; a stream can be read through only once, so two dashes are
  // refused.
  if ((o.input.path == "-") + (o.edits == "-") + (o.scene_cuts == "-") > 1)
    throw UsageError("standard input (-) can be only one of the metadata, --edits and --scene-cuts");
  const velmora_media::FrameEdits edits = edits_of(o);
  const long long offset = o.offset_given ? parse_offset(o.offset) : 0;
  const DecodedInput m = decode_input(load_input(o.input));
  const std::string name = input_name(o.input);
  const auto& timeline = m.input.timeline.frames;
  // Every input frame is checked, even one the edits would remove. The lookups by payload number
  // further down rely on it.
  for (size_t f = 0; f < timeline.size(); ++f)
    if (timeline[f].payload == velmora_media::kNoPayload)
      throw CommandError(name + ": " + frame_label(f) + " has no metadata (export-json --skip-leading exports from "
                         "the first frame that has)");
  if (timeline.empty()) throw CommandError(name + ": no frames, so no metadata to edit");

  // source[i] is the input frame shown at output position i; a removed frame is missing from it
  // and a duplicated one appears more than once.
  std::vector<size_t> source = velmora_media::apply_frame_edits(edits, timeline.size());
  if (offset < 0) {
    // Computes -offset without negating the lowest long long, which would overflow: for -3 it is 2
    // + 1 = 3. Dropping 3 of 3 entries is refused, 3 of 4 leaves one.
    if (static_cast<unsigned long long>(-(offset + 1)) + 1 >= source.size())
      throw CommandError("--offset " + std::to_string(offset) + ": no entries left of the " + std::to_string(source.size()));
    source.erase(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(-offset));
  } else if (offset > 0) {
    // Bounds the new length before the insert, so that the sum cannot wrap.
    if (static_cast<unsigned long long>(offset) > std::numeric_limits<size_t>::max() / 4 - source.size())
      throw CommandError("--offset " + std::to_string(offset) + ": too many frames");
    if (source.empty()) throw CommandError("--offset " + std::to_string(offset) + ": no entry left to repeat");
    // With source {5, 6} and an offset of 2 the result is {5, 5, 5, 6}.
    source.insert(source.begin(), static_cast<size_t>(offset), source.front());
  }
  // Only an offset of 0 gets here with an empty list; the two branches above refuse it themselves.
  if (source.empty()) throw CommandError("the edits leave no frames");
  const std::vector<size_t> cuts = scene_cuts_of(o, source.size(), io);

  // A payload's decoder status is looked at only when an output frame needs it, so a truncated
  // payload whose frames were all removed does no harm.
  auto record_of = [&](size_t frame) -> const DecodedPayload& {
    const DecodedPayload& p = m.payloads[timeline[frame].payload];
    if (p.status != 0)
      throw CommandError(name + ": " + frame_label(frame) + ": payload " + std::to_string(timeline[frame].payload) +
                         " ends before the metadata does (decoder status " + std::to_string(p.status) + ")");
    return p;
  };
  // The writer takes the curve flag when it is constructed, so the records are searched before it
  // exists. Neighbours with the same payload number would give the same answer and are skipped.
  bool curve = false;
  for (size_t i = 0; i < source.size(); ++i)
    if (i == 0 || timeline[source[i]].payload != timeline[source[i - 1]].payload)
      curve = curve || velmora_media::uses_curve(record_of(source[i]).record);

  // Stays null for standard output. A file is put in place by commit() at the end, after the
  // document is finished.
  std::unique_ptr<OutputFile> file;
  if (o.output != "-") file = std::make_unique<OutputFile>(o.output);
  std::ostream& out = file ? file->stream() : io.out;
  velmora_media::Hdr10PlusJsonWriter writer(out, curve, "velmora", tool_version());
  // A scene of the output never joins frames of two of M's scenes, and
  // splits one only where --scene-cuts says.
  uint32_t scene = 0, scene_frame = 0;
  // Moves forward through `cuts` together with i, so each start is consumed once.
  size_t next_cut = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    // Compares neighbours in the output: removing all of scene 1 makes scenes 0 and 2 meet and
    // cuts there, while removing frames inside one scene does not.
    bool cut = i > 0 && m.scene_of_frame[source[i]] != m.scene_of_frame[source[i - 1]];
    // Consumes all starts up to i, repeated ones included. A start at 0 adds nothing, as the first
    // frame opens scene 0 anyway, and one that falls on a scene change still makes a single cut.
    for (; next_cut < cuts.size() && cuts[next_cut] <= i; ++next_cut) cut = cut || (cuts[next_cut] == i && i > 0);
    // Frame 0 takes neither branch and keeps 0, 0. Input scenes A A B are numbered (0, 0), (0, 1),
    // (1, 0).
    if (cut) {
      ++scene;
      scene_frame = 0;
    } else if (i > 0) {
      ++scene_frame;
    }
    writer.add({&record_of(source[i]).record, scene, scene_frame, i});
  }
  writer.finish();
  if (file) file->commit();
  // `scene` is the last scene's index, hence the + 1. The summary goes to the error stream, so
  // JSON on standard output stays whole.
  io.err << "velmora: wrote " << counted(source.size(), "frame", "frames") << " in " << counted(scene + 1, "scene", "scenes")
         << " from the " << timeline.size() << " of " << name << "\n";
  return 0;
}

}  // namespace

void add_edit_command(CLI::App& app, Io& io, CommandResult& result) {
  // The callback runs during app.parse(), after this function has returned; its copy of the shared
  // pointer keeps the options alive. `io` and `result` are held by reference and must outlive the
  // parse.
  auto o = std::make_shared<EditOptions>();
  CLI::App* sub = app.add_subcommand("edit", "Remove and duplicate entries of HDR10+ metadata to fit another cut of "
                                             "the film, with its scenes worked out again");
  sub->alias("editor");
  add_input_options(*sub, o->input);
  sub->add_option("-o,--output", o->output, "The JSON file (standard output when not given)");
  sub->add_option("--edits", o->edits,
                  "Editor JSON: {\"remove\": [\"0-39\", \"100\"], \"duplicate\": [{\"source\", \"offset\", "
                  "\"length\"}]}")
      ->each(note_input_file);
  // One value each time they are given, so that the input may follow.
  sub->add_option("--remove", o->remove, "A-B or A: frames of the input to remove (repeatable)")
      ->allow_extra_args(false);
  sub->add_option("--duplicate", o->duplicate, "S:O:N: entry S repeated N times at offset O (repeatable)")
      ->allow_extra_args(false);
  CLI::Option* offset = sub->add_option("--offset", o->offset,
                  "K, after the edits: K > 0 puts K copies of the first entry before it, K < 0 drops the first -K");
  sub->add_option("--scene-cuts", o->scene_cuts,
                  "FILE (one first frame a line, or Av1an's scenes.json) or auto-from:VIDEO: also cut the scenes "
                  "there (frames of the output)")
      ->each(note_input_file);
  add_scene_detection_options(*sub, o->cuts);
  sub->callback([o, offset, &io, &result] {
    o->offset_given = offset->count() > 0;
    result.status = run_edit(*o, io);
  });
}

}  // namespace velmora_cli
