// `velmora inject` and `velmora remove`: HDR10+ written into HEVC and AV1
// video, or taken out of it, in Annex B, raw OBU, IVF, Matroska and MP4,
// in one pass; the result read back and compared with what was meant.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <deque>
#include <string>
#include <vector>

#include "commands/subcommands.h"
#include "host/decoded_frames.h"
#include "host/host_block.h"
#include "host/input_options.h"
#include "media/container_rewrite.h"
#include "media/hdr10_static.h"
#include "media/input_stream.h"
#include "media/metadata_input.h"
#include "media/parse_error.h"
#include "media/frame_digest.h"
#include "media/metadata_entries.h"
#include "media/stream_rewrite.h"
#include "media/video_format.h"
#include "support/command.h"
#include "support/fd_output.h"
#include "support/number_text.h"
#include "support/output_files.h"
#include "support/progress_line.h"
#include "support/read_inputs.h"

namespace velmora_cli {

namespace {

namespace fs = std::filesystem;
using velmora_media::InputKind;

struct RewriteOptions {
  std::string video;
  std::string output;
  std::string metadata;
  std::string pad;
  bool trim = false;
  std::string offset_text;  // --offset as given
  long long offset = 0;
  std::string fps;
  std::string tag;  // --tag hvc1|hev1
  bool no_verify = false;
  std::string mastering_display;
  std::string max_cll;
  bool decode_order = false;  // the metadata's entries in decoding order
};

// Frame n's entry under --offset and --pad, asked for as the rewrite
// numbers the frames (nearly in order); the entries before the first
// frame not asked for yet are let go.
class EntryMap {
 public:
  // Keeps a reference to the entries, so they must outlive every call to payload_of.
  EntryMap(velmora_media::MetadataEntries& entries, long long offset, bool pad)
      : entries_(entries), offset_(offset), pad_(pad) {}

  // The payload stays valid until the next call.
  const std::vector<uint8_t>* payload_of(size_t frame) {
    // Let go of what no frame from next_ on needs, before this frame is
    // counted: its own entry stays.
    size_t lowest = 0;
    if (entry_of(next_, &lowest) && lowest > 0) entries_.forget_below(lowest);
    if (frame >= next_) {
      const size_t ahead = frame - next_;
      if (ahead >= asked_.size()) asked_.resize(ahead + 1, false);
      asked_[ahead] = true;
    }
    while (!asked_.empty() && asked_.front()) {
      asked_.pop_front();
      ++next_;
    }
    size_t index = 0;
    if (!entry_of(frame, &index)) return nullptr;
    const velmora_media::MetadataEntries::Entry* e = entries_.at(index);
    if (e == nullptr && pad_) e = entries_.last();
    return e == nullptr || e->none ? nullptr : &e->payload;
  }

 private:
  // The entry frame `frame` gets, or false for a frame before the offset;
  // unsigned, so that no offset a long long holds overflows.
  bool entry_of(size_t frame, size_t* index) const {
    if (offset_ >= 0) {
      const auto first = static_cast<size_t>(offset_);
      *index = frame - first;
      return frame >= first;
    }
    *index = frame + static_cast<size_t>(-static_cast<unsigned long long>(offset_));
    return true;
  }

  velmora_media::MetadataEntries& entries_;
  long long offset_;
  bool pad_;
  size_t next_ = 0;  // the first frame not asked for yet
  std::deque<bool> asked_;  // from next_ on: whether asked for
};

// IVF counts as elementary here although it wraps each frame in a header: it may be written back
// as IVF, but not as a bare OBU stream.
bool is_elementary(InputKind k) { return k == InputKind::hevc || k == InputKind::av1 || k == InputKind::ivf; }

std::string kind_text(InputKind k) {
  switch (k) {
    case InputKind::hevc: return "an HEVC Annex B stream";
    case InputKind::av1: return "an AV1 OBU stream";
    case InputKind::ivf: return "an AV1 IVF stream";
    default: return "a container";
  }
}

// The elementary format a file name's extension names, if any.
std::optional<InputKind> elementary_format_for(const std::string& path) {
  // The comparison is case-sensitive. Any other extension gives no format, and run_rewrite then
  // goes by the container name or the input's own format.
  const std::string ext = fs::path(path).extension().string();
  if (ext == ".hevc" || ext == ".h265" || ext == ".265") return InputKind::hevc;
  if (ext == ".obu") return InputKind::av1;
  if (ext == ".ivf") return InputKind::ivf;
  return std::nullopt;
}

// The written file's frames as read back.
class ReadBack : public velmora_media::FrameSink {
 public:
  // Adds the same pair, frame number and payload or null, that run_rewrite adds to its own digest
  // while writing, so the two can be compared.
  void frame(const velmora_media::StreamFrame& f) override {
    digest.add(f.number, f.payload ? &f.payload->bytes : nullptr);
  }
  velmora_media::FrameDigest digest;
};

// The frame rates a raw stream may be written at: from a frame every
// 1000 seconds (below, libavformat's rate option and the packets' time
// base lose the rate's digits) to 1000 frames a second.
constexpr double kLowestFps = 0.001, kHighestFps = 1000;

// --fps: "24", "23.976" or "24000/1001"; 0 when not given.
double parse_fps(const std::string& text) {
  if (text.empty()) return 0;
  const size_t slash = text.find('/');
  char* end = nullptr;
  const double num = std::strtod(text.c_str(), &end);
  double den = 1;
  const bool whole = slash == std::string::npos ? *end == '\0' : end == text.c_str() + slash;
  char* den_end = nullptr;
  if (slash != std::string::npos) den = std::strtod(text.c_str() + slash + 1, &den_end);
  if (!whole || (den_end != nullptr && *den_end != '\0') || !(num > 0) || !(den > 0) || !std::isfinite(num / den) ||
      num / den < kLowestFps || num / den > kHighestFps)
    throw UsageError("--fps \"" + text + "\": frames a second as a number or a ratio (24, 24000/1001), from " +
                     number_text(kLowestFps) + " to " + number_text(kHighestFps));
  return num / den;
}

// --offset: a whole number of frames, which a long long holds (no value
// is clamped to fit).
long long parse_offset(const std::string& text) {
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  const bool number = end != text.c_str() && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
  if (!number || errno == ERANGE || value == std::numeric_limits<long long>::min())
    throw UsageError("--offset \"" + text + "\": a whole number of frames, from " +
                     std::to_string(std::numeric_limits<long long>::min() + 1) + " to " +
                     std::to_string(std::numeric_limits<long long>::max()));
  return value;
}

// An option given with an empty value ("--fps \"\"") is a slip, not the
// option left out.
CLI::Validator given_value() {
  return CLI::Validator(
      [](std::string& text) { return text.empty() ? std::string("an empty value: give one, or leave the option out") : ""; },
      "");
}

// Refuses an entry that a display host could not use: longer than its
// block holds, or cut short as the library's decoder reads it. Run on the
// entries' reading thread, so every entry is checked, those --trim drops
// too, before the output is put in place.
velmora_media::MetadataEntries::Check entry_check(const std::string& metadata) {
  return [metadata](size_t index, const std::vector<uint8_t>& payload) {
    const std::string where = metadata + ": entry " + std::to_string(index);
    if (payload.size() > kHostPayloadCapacity)
      throw CommandError(where + ": its " + std::to_string(payload.size()) + " bytes exceed the " +
                         std::to_string(kHostPayloadCapacity) + " a display host's block holds");
    const int status = decode_payload(payload).status;
    if (status != 0)
      throw CommandError(where + ": the library's decoder finds its " + counted(payload.size(), "byte", "bytes") +
                         " end before the record does (status " + std::to_string(status) +
                         ", as validate reports it); nothing was written");
  };
}

// The entries' and the frames' counts reconciled by --offset, --pad and
// --trim: what each did, or a CommandError naming both counts.
std::vector<std::string> reconcile_counts(const RewriteOptions& o, const std::string& video, size_t entries,
                                          size_t frames) {
  if (entries == 0) throw CommandError(o.metadata + ": no frames of HDR10+ metadata");
  const long long offset = o.offset;
  const size_t skipped = offset < 0 ? static_cast<size_t>(-static_cast<unsigned long long>(offset)) : 0;
  const size_t first_frame = offset > 0 ? static_cast<size_t>(offset) : 0;
  const size_t usable = entries > skipped ? entries - skipped : 0;
  const size_t needed = frames > first_frame ? frames - first_frame : 0;
  const std::string counts = o.metadata + " has " + counted(entries, "entry", "entries") + " and " + video + " " +
                             counted(frames, "frame", "frames") +
                             (offset != 0 ? " (--offset " + std::to_string(offset) + ")" : "");
  // --pad repeats the last entry left, not one the offset dropped.
  if (usable == 0) throw CommandError(counts + ": no entries left once the first " + std::to_string(skipped) + " are dropped");
  if (usable < needed && o.pad.empty())
    throw CommandError(counts + ": give --pad last to repeat the last entry, or metadata for every frame");
  if (usable > needed && !o.trim) throw CommandError(counts + ": give --trim to drop the entries past the last frame");
  if (needed == 0) throw CommandError(counts + ": no frame would get an entry");
  std::vector<std::string> notes;
  if (offset > 0) notes.push_back("left frames 0 to " + std::to_string(offset - 1) + " without HDR10+");
  if (offset < 0) notes.push_back("dropped the first " + counted(skipped, "entry", "entries"));
  if (usable < needed)
    notes.push_back("repeated the last entry (" + std::to_string(entries - 1) + ") for the last " +
                    counted(needed - usable, "frame", "frames"));
  if (usable > needed) notes.push_back("dropped " + counted(usable - needed, "entry", "entries") + " past the last frame");
  return notes;
}

// Reads `written` back with the tool's own readers and compares each
// frame with what it was given.
// `written` is the temporary file that becomes `output`, whose name the
// messages give.
void read_back(const std::string& written, const std::string& output, size_t frames,
               const velmora_media::FrameDigest& meant) {
  ReadBack back;
  velmora_media::PresentationWindow window(back);
  try {
    velmora_media::stream_metadata_input(written, InputKind::automatic, true, window);
  } catch (const velmora_media::InputError& e) {
    std::string why = e.what();
    if (why.compare(0, written.size(), written) == 0) why.replace(0, written.size(), output);
    throw CommandError("the output does not read back: " + why);
  }
  if (back.digest.frames() != frames)
    throw CommandError("the output reads back with " + counted(back.digest.frames(), "frame", "frames") + " where " +
                       std::to_string(frames) + " were written");
  if (!(back.digest == meant))
    throw CommandError("the output does not read back as meant: its frames' HDR10+ differ from what was written");
}

int run_rewrite(const RewriteOptions& o, Io& io, bool inject) {
  const char* command = inject ? "inject" : "remove";
  velmora_media::MetadataChanges changes;
  try {
    if (!o.mastering_display.empty()) changes.mastering_display = velmora_media::parse_mastering_display(o.mastering_display);
    if (!o.max_cll.empty()) changes.content_light = velmora_media::parse_content_light(o.max_cll);
  } catch (const velmora_media::StaticMetadataError& e) {
    throw UsageError(e.what());
  }
  if (!o.pad.empty() && o.pad != "last") throw UsageError("--pad takes \"last\" (repeat the last entry)");
  const double fps = parse_fps(o.fps);

  const std::string name = velmora_media::input_name(o.video);
  std::unique_ptr<velmora_media::InputStream> in;
  try {
    in = std::make_unique<velmora_media::InputStream>(o.video);
  } catch (const std::runtime_error& e) {
    throw CommandError(name + ": cannot read: " + e.what());
  }
  InputKind kind = InputKind::automatic;
  try {
    const velmora_media::ByteView head = in->peek(velmora_media::kDetectBytes);
    if (head.size == 0) throw CommandError(name + ": empty file");
    kind = velmora_media::detect_input_kind(o.video, head);
  } catch (const std::runtime_error& e) {
    if (dynamic_cast<const CommandError*>(&e) != nullptr) throw;
    throw CommandError(name + ": cannot read: " + e.what());
  }
  if (!is_elementary(kind) && kind != InputKind::container)
    throw CommandError(name + " is not HEVC or AV1 video (Annex B, OBU, IVF, Matroska or MP4): " + command +
                       " rewrites video streams");

  // The output's format: the input's, or the container its name asks for.
  const bool to_stdout = o.output == "-";
  std::string container = to_stdout ? "" : velmora_media::container_format_for(o.output);
  const auto elementary_out = to_stdout ? std::nullopt : elementary_format_for(o.output);
  if (is_elementary(kind) && elementary_out && *elementary_out != kind)
    throw UsageError(name + " is " + kind_text(kind) + "; the output keeps its format, or is a container (.mkv, "
                     ".webm, .mp4)");
  if (kind == InputKind::container && elementary_out)
    throw UsageError("the output of a container is a container (.mkv, .webm, .mp4), not " + kind_text(*elementary_out));
  const bool raw_into_container = is_elementary(kind) && !container.empty();
  // (Where OUT names no container, the input's own format decides.)
  const bool mp4_out = container == "mp4" || container == "mov" || (container.empty() && kind == InputKind::container);
  if (!o.tag.empty() && !mp4_out) throw UsageError("--tag names MP4's sample entry for HEVC; " + o.output + " is not MP4");

  if (inject && o.metadata == velmora_media::kStandardInputName)
    throw UsageError("the metadata cannot come from standard input");
  std::unique_ptr<velmora_media::MetadataEntries> entries;
  std::unique_ptr<EntryMap> map;
  velmora_media::FrameDigest meant;  // what each frame was given
  if (inject) {
    entries = std::make_unique<velmora_media::MetadataEntries>(o.metadata, entry_check(o.metadata), o.decode_order);
    map = std::make_unique<EntryMap>(*entries, o.offset, !o.pad.empty());
    changes.payload_for = [&map, &meant](size_t frame) {
      const std::vector<uint8_t>* payload = map->payload_of(frame);
      meant.add(frame, payload);
      return payload;
    };
    changes.frames_without = o.offset > 0 ? static_cast<size_t>(o.offset) : 0;
  }

  std::unique_ptr<OutputFile> file;
  if (!to_stdout) file = std::make_unique<OutputFile>(o.output);
  std::ostream& out = file ? file->stream() : io.out;
  auto append = [&out, &o](const uint8_t* bytes, size_t n) {
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    if (out) return;
    const int error = write_error(out);
    throw CommandError("cannot write " + (o.output == "-" ? std::string("standard output") : o.output) +
                       (error != 0 ? std::string(": ") + std::strerror(error) : ""));
  };

  ProgressLine progress(io.err, io.err_is_terminal, std::string(command) + " MiB", static_cast<size_t>(in->size() >> 20));
  in->on_progress([&progress](uint64_t position, uint64_t) { progress.update(static_cast<size_t>(position >> 20)); });

  velmora_media::RewriteReport report;
  try {
    if (is_elementary(kind) && !raw_into_container) {
      report = velmora_media::rewrite_elementary_stream(*in, o.video, kind, append, changes);
    } else {
      velmora_media::ContainerTarget target;
      target.format = container;
      target.hevc_tag = o.tag;
      target.append = append;
      if (file && file->rewritable())
        target.write_at = [&file](uint64_t offset, const uint8_t* bytes, size_t n) {
          file->rewrite(offset, std::string(reinterpret_cast<const char*>(bytes), n));
        };
      if (raw_into_container && kind != InputKind::ivf)
        report = velmora_media::rewrite_raw_into_container(*in, o.video, kind == InputKind::hevc ? "hevc" : "obu",
                                                           fps, target, changes);
      else
        report = velmora_media::rewrite_container(*in, o.video, target, changes);
    }
  } catch (const velmora_media::InputError& e) {
    throw CommandError(e.what());
  } catch (const velmora_media::CarriedPayloadError& e) {
    throw CommandError(name + ": --offset " + std::to_string(o.offset) + ": " + e.what());
  } catch (const velmora_media::ParseError& e) {
    throw CommandError(name + ": " + e.what());
  }
  progress.finish();

  // The counts, now that the video's is known.
  const size_t frames = report.frames;
  // Parameter sets or SEI without a picture are copied as they are; a file
  // with no unit at all (a start code alone) is no video.
  if (frames == 0 && report.units == 0) throw CommandError(name + " holds no frame of video: nothing to " + command);
  std::vector<std::string> notes;
  if (inject) {
    const size_t entry_count = entries->count();
    if (!o.decode_order) warn_of_decode_order(o.metadata, entries->changes());
    entries.reset();
    notes = reconcile_counts(o, name, entry_count, frames);
  }

  // Read back with the tool's own readers.
  const std::string written = file ? file->written_so_far() : "";
  if (!o.no_verify) {
    if (written.empty()) {
      io.err << "velmora: " << o.output << " is not a file, so it was not read back\n";
    } else {
      if (!inject)
        for (size_t f = 0; f < frames; ++f) meant.add(f, nullptr);
      read_back(written, o.output, frames, meant);
    }
  }
  // Pictures other than HDR10's, as libavformat reads the file that holds
  // them (the output, else the input where it is a file).
  std::string format_gaps;
  if (inject) {
    const std::string probed = !written.empty() ? written : in->regular() && o.video != velmora_media::kStandardInputName ? o.video : "";
    if (!probed.empty()) format_gaps = velmora_media::hdr10_format_gaps(probed);
  }
  if (file) file->commit();

  for (const std::string& note : notes) io.err << "velmora: " << note << "\n";
  if (inject) {
    io.err << "velmora: wrote HDR10+ into " << counted(report.inserted, "frame", "frames") << " of " << frames;
    if (report.removed > 0) io.err << ", replacing " << counted(report.removed, "message", "messages");
  } else {
    io.err << "velmora: took " << counted(report.removed, "HDR10+ message", "HDR10+ messages") << " out of "
           << counted(frames, "frame", "frames");
  }
  io.err << (to_stdout ? "\n" : " (" + o.output + ")\n");
  if (!format_gaps.empty())
    io.err << "velmora: warning: " << name << ": " << format_gaps << "; HDR10+ is made for 10-bit 4:2:0 PQ BT.2020 "
           << "video, which displays and render expect\n";
  for (const std::string& track : report.left_out_tracks)
    io.err << "velmora: warning: " << track << " left out: " << o.output << "'s format cannot hold it\n";
  if (inject && !report.mastering_display && !changes.mastering_display)
    io.err << "velmora: warning: " << name << " states no mastering display colour volume; players may not show "
           << "it as HDR10 or HDR10+ (add one with --mastering-display)\n";
  if (inject && !report.content_light && !changes.content_light)
    io.err << "velmora: warning: " << name << " states no content light level; players may not show it as HDR10 "
           << "or HDR10+ (add one with --max-cll)\n";
  return 0;
}

void add_common(CLI::App* sub, RewriteOptions& o) {
  sub->add_option("video", o.video, "HEVC or AV1 video: Annex B, OBU, IVF, Matroska or MP4 (- for standard input)")
      ->required()
      ->each(note_input_file);
  sub->add_option("-o,--output", o.output,
                  "Where to write: the input's format, or a container its extension names (.mkv, .webm, .mp4); "
                  "- for standard output (Annex B, OBU, IVF, Matroska, fragmented MP4)")
      ->required();
  sub->add_flag("--no-verify", o.no_verify, "Do not read the output back to compare it with what was meant");
  sub->add_option("--fps", o.fps, "Frames a second (24, 24000/1001), for raw Annex B or OBU into a container")
      ->check(given_value());
  sub->add_option("--tag", o.tag,
                  "HEVC in MP4: the sample entry, hvc1 (parameter sets in it; Apple's players need it) or hev1 "
                  "(default: the input's, else hvc1)")
      ->check(CLI::IsMember({"hvc1", "hev1"}));
}

}  // namespace

void add_inject_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<RewriteOptions>();
  CLI::App* sub = app.add_subcommand("inject", "Write HDR10+ metadata into HEVC or AV1 video, one entry a frame");
  add_common(sub, *o);
  // -j/--json: the spelling of the common open HDR10+ tool, whose users
  // bring it along.
  sub->add_option("--metadata,-j,--json", o->metadata,
                  "HDR10+ JSON, a directory of .t35 payloads, or any input the tool reads metadata from")
      ->required()
      ->each(note_input_file);
  sub->add_option("--pad", o->pad, "last: repeat the last entry for frames past the metadata's end");
  sub->add_flag("--trim", o->trim, "Drop entries past the video's last frame");
  sub->add_option("--offset", o->offset_text,
                  "Entry 0 goes to frame K; frames before it get none. Negative: the first -K entries are dropped")
      ->type_name("INT")
      ->check(given_value());
  sub->add_option("--mastering-display", o->mastering_display,
                  "Add a mastering display colour volume: G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)")
      ->check(given_value());
  sub->add_option("--max-cll", o->max_cll, "Add a content light level: MaxCLL,MaxFALL")->check(given_value());
  add_decode_order_flag(*sub, o->decode_order);
  sub->callback([o, &io, &result] {
    o->offset = parse_offset(o->offset_text);
    result.status = run_rewrite(*o, io, true);
  });
}

void add_remove_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<RewriteOptions>();
  CLI::App* sub = app.add_subcommand("remove", "Take every HDR10+ message out of HEVC or AV1 video");
  add_common(sub, *o);
  // Passing false skips the metadata, entry mapping and count checks.
  sub->callback([o, &io, &result] { result.status = run_rewrite(*o, io, false); });
}

}  // namespace velmora_cli
