// `velmora render`: an HDR10+ video's frames as a display shows them after
// the library's tone mapping, as PNG pictures or a video.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "support/command.h"
#include "support/output_files.h"
#include "support/output_set.h"
#include "support/number_text.h"
#include "support/progress_line.h"
#include "render/display_encoding.h"
#include "render/exr_picture.h"
#include "support/interruption.h"
#include "support/parallel_jobs.h"
#include "render/picture_input.h"
#include "render/picture_label.h"
#include "render/png_picture.h"
#include "commands/subcommands.h"
#include "host/input_options.h"
#include "render/segment_join.h"
#include "render/video_file.h"
#include "render/video_index.h"
#include "commands/frame_ranges.h"
#include "render/hdr10_static_record.h"
#include "support/read_inputs.h"

namespace velmora_cli {

namespace {

struct RenderOptions {
  Display display;
  std::string input;
  std::string metadata;  // empty: the input's own
  bool decode_order = false;  // the metadata's entries in decoding order
  std::string output;
  std::optional<size_t> frame;
  std::optional<std::string> frames, chunk;  // a segment of the film
  bool lossless = false;
  std::string encode = "srgb";
  bool encode_given = false;
  std::string format;  // of a directory's pictures: png (the default) or exr
  bool compare = false;
  bool compare_modes = false;
  bool exact = false;
  bool assume_pq = false;
  unsigned threads = 0;
};

enum class OutputKind { directory, picture, video };

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

OutputKind output_kind(const std::string& path) {
  std::error_code ignored;
  if (ends_with(path, "/") || std::filesystem::is_directory(path, ignored)) return OutputKind::directory;
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".png" || ext == ".exr") return OutputKind::picture;
  if (ext == ".mkv" || ext == ".mp4") return OutputKind::video;
  throw UsageError("-o " + path + ": give a directory (DIR/), a .png or .exr picture or a .mkv or .mp4 video");
}

// The pictures' file format: PNG (16-bit codes of the chosen transfer) or
// OpenEXR (half-float linear light).
enum class PictureFormat { png, exr };

const char* extension_of(PictureFormat format) { return format == PictureFormat::exr ? ".exr" : ".png"; }

std::string frame_file(size_t frame, PictureFormat format) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06zu%s", frame, extension_of(format));
  return name;
}

// What an earlier render into a directory left: frame_NNNNNN.png or .exr
// (six or more digits).
bool is_rendered_frame_file(const std::string& name) {
  const std::string prefix = "frame_";
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || name.compare(0, prefix.size(), prefix) != 0 || dot < prefix.size() + 6) return false;
  const std::string suffix = name.substr(dot);
  if (suffix != ".png" && suffix != ".exr") return false;
  for (size_t i = prefix.size(); i < dot; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Rows a band holds: small enough to spread one frame over every core.
constexpr int kBandRows = 32;
// What frames in flight may hold at most, and what one holds a pixel: the
// decoded picture (6 bytes), its light (12), codes (6) and file (about 4).
constexpr size_t kFramesInFlightBytes = size_t{512} << 20;
constexpr size_t kFrameBytesPerPixel = 28;

// One frame in flight.
struct FrameWork {
  size_t frame = 0;
  Picture picture;
  std::shared_ptr<const FrameMapping> mapping;
  std::shared_ptr<const FrameMapping> enhanced;  // --compare-modes: the right half's
  std::vector<float> light;
  std::vector<uint16_t> codes;
  std::string file;  // the picture file's bytes
};

// The batch's frames mapped band by band on every thread, then each frame
// encoded, labelled (--compare) and, for pictures, coded as PNG.
void map_and_code(std::vector<std::unique_ptr<FrameWork>>& batch, const RenderOptions& o, Mapping mapping,
                  const DisplayEncoder& encoder, unsigned threads, std::optional<PictureFormat> as_file) {
  // Bands of rows of every frame of the batch, then each frame's coding.
  std::vector<std::pair<size_t, int>> bands;
  for (size_t f = 0; f < batch.size(); ++f) {
    FrameWork& w = *batch[f];
    w.light.resize(3 * static_cast<size_t>(w.picture.width) * w.picture.height);
    for (int y = 0; y < w.picture.height; y += kBandRows) bands.emplace_back(f, y);
  }
  run_parallel(bands.size(), threads, [&](size_t b) {
    InterruptionWatch::check();
    FrameWork& w = *batch[bands[b].first];
    const int y0 = bands[b].second, y1 = std::min(y0 + kBandRows, w.picture.height);
    const bool halves = o.compare || o.compare_modes;
    const int half = halves ? w.picture.width / 2 : w.picture.width;
    map_rows(w.picture, *w.mapping, mapping, y0, y1, 0, half, w.light.data());
    if (o.compare) map_rows(w.picture, *w.mapping, Mapping::none, y0, y1, half, w.picture.width, w.light.data());
    if (o.compare_modes) map_rows(w.picture, *w.enhanced, mapping, y0, y1, half, w.picture.width, w.light.data());
  });
  run_parallel(batch.size(), threads, [&](size_t f) {
    FrameWork& w = *batch[f];
    if (as_file == PictureFormat::exr) {
      // Linear light as mapped, in half floats.
      w.file = exr_picture(w.light.data(), w.picture.width, w.picture.height, o.display.peak);
      std::vector<float>().swap(w.light);
      return;
    }
    w.codes.resize(w.light.size());
    encoder.encode(w.light.data(), w.codes.data(), w.light.size());
    std::vector<float>().swap(w.light);
    if (o.compare || o.compare_modes) {
      const double size = std::max(12, w.picture.height / 28);
      const int margin = static_cast<int>(size / 2);
      const std::string display = number_text(o.display.peak) + " cd/m2 display";
      const std::string left = o.compare_modes ? std::string("velmora --mode standard") : std::string("velmora");
      draw_label(w.codes.data(), w.picture.width, w.picture.height, margin, margin,
                 left + (o.exact ? " --exact" : "") + ", " + display, size);
      draw_label(w.codes.data(), w.picture.width, w.picture.height, w.picture.width / 2 + margin, margin,
                 o.compare_modes ? std::string("velmora --mode enhanced") + (o.exact ? " --exact" : "") + ", " + display
                                 : "no tone mapping: clipped at " + number_text(o.display.peak) + " cd/m2",
                 size);
    }
    if (as_file) w.file = png_picture(w.codes.data(), w.picture.width, w.picture.height, encoder.encoding());
  });
}

// The closing line: what was rendered, and where.
void report_rendered(const RenderOptions& o, OutputKind kind, PictureFormat format, size_t done, size_t first,
                     const std::string& directory, const std::vector<std::string>& written, const VideoFile* video,
                     std::ostream& out) {
  const std::string transfer = format == PictureFormat::exr && kind != OutputKind::video ? "OpenEXR linear" : o.encode;
  const std::string what = " (" + number_text(o.display.peak) + " cd/m2 display, " + transfer + (o.compare ? ", compare" : "") + (o.compare_modes ? ", standard | enhanced" : "") +
                           (o.exact ? ", exact" : "") + ")";
  if (kind == OutputKind::video)
    out << done << " frames rendered" << what << ": " << o.output << ", " << video->description() << "\n";
  else if (kind == OutputKind::picture)
    out << frame_label(first) << " rendered" << what << ": " << o.output << "\n";
  else
    out << done << " frames rendered" << what << " in " << directory << ": "
           << std::filesystem::path(written.front()).filename().string()
           << (written.size() > 1 ? " to " + std::filesystem::path(written.back()).filename().string() : "") << "\n";
}

int run_render(const RenderOptions& o, Io& io) {
  const Display display = o.display;
  check_display(display);
  const Encoding encoding = encoding_from_name(o.encode);
  const OutputKind kind = output_kind(o.output);
  // The pictures' format: a file's extension, or --format for a directory.
  PictureFormat format = PictureFormat::png;
  if (kind == OutputKind::picture) {
    format = std::filesystem::path(o.output).extension() == ".exr" ? PictureFormat::exr : PictureFormat::png;
    if (!o.format.empty() && o.format != (format == PictureFormat::exr ? "exr" : "png"))
      throw UsageError("--format " + o.format + " for -o " + o.output + ": the extension names the format");
  } else if (!o.format.empty()) {
    if (kind == OutputKind::video) throw UsageError("--format names the pictures of a directory, not a video's");
    if (o.format != "png" && o.format != "exr") throw UsageError("--format " + o.format + ": the formats are png and exr");
    format = o.format == "exr" ? PictureFormat::exr : PictureFormat::png;
  }
  if (format == PictureFormat::exr && o.encode_given && o.encode != "linear")
    throw UsageError("--encode " + o.encode + ": OpenEXR pictures hold linear light; leave out --encode");
  const unsigned threads = bounded_threads(o.threads);
  check_picture_input(o.input);
  // The first picture before the metadata: a stream of pictures the tool
  // does not take is refused for that, whatever its metadata.
  PictureSource source(o.input, static_cast<int>(threads));
  // A segment of the film (--frames, --chunk) starts at the random-access
  // point before its first frame, where the input can seek.
  const bool segment = o.frames || o.chunk;
  if (segment && o.frame) throw UsageError("--frame excludes --frames and --chunk");
  std::unique_ptr<VideoIndex> index;
  const FrameRange range = o.frame ? FrameRange{*o.frame, *o.frame} : wanted_frames(o.frames, o.chunk, [&] {
    index = std::make_unique<VideoIndex>(index_video(o.input));
    return index->frames();
  });
  if (range.first > 0 && !index) index = std::make_unique<VideoIndex>(index_video(o.input));
  FramesOfRange reader(source, index.get(), range.first, range.last);
  auto pending = std::make_unique<Picture>();
  size_t pending_frame = 0;
  bool more = reader.next(pending.get(), &pending_frame);
  if (!more && segment) throw CommandError(o.input + ": no pictures in --frames");
  warn_of_assumptions(source, o.assume_pq, io);
  const DecodedInput metadata = display_metadata(o.metadata.empty() ? o.input : o.metadata, io, o.decode_order);
  const size_t frames = metadata.input.timeline.frames.size();
  if (o.frame && *o.frame >= frames)
    throw CommandError(o.input + ": no " + frame_label(*o.frame) + " (" + std::to_string(frames) + " frames)");
  if (kind == OutputKind::picture && !o.frame && frames > 1)
    throw CommandError("-o " + o.output + ": a picture holds one frame; choose it with --frame");
  // A directory's frames are staged as a set and replace the old ones
  // whole at the end: never a mix of two renders, nor a part of one.
  std::unique_ptr<OutputSet> set;
  if (kind == OutputKind::directory) set = std::make_unique<OutputSet>(o.output, is_rendered_frame_file);
  if (kind == OutputKind::picture) refuse_to_replace_non_regular(o.output);
  const std::string directory = kind == OutputKind::directory && !ends_with(o.output, "/") ? o.output + "/" : o.output;

  const Mapping mapping = o.exact ? Mapping::exact : Mapping::lut;
  const DisplayEncoder encoder(encoding, o.display.peak);
  // --compare-modes: each mode on its own default grid unless one is named.
  const Display left = o.compare_modes ? display_in_mode(display, velmora::PictureMode::standard) : display;
  FrameMappings mappings(metadata, left);
  FrameMappings enhanced_mappings(metadata, display_in_mode(display, velmora::PictureMode::enhanced));
  std::unique_ptr<VideoFile> video;
  VideoFileOptions video_options;
  video_options.lossless = o.lossless;
  if (segment && kind == OutputKind::video) {
    // The segment says which frames of which film it holds, for merge.
    video_options.tag_key = kSegmentTag;
    video_options.tag_value = segment_tag(o.input, range, frames);
  }
  const size_t first = range.first;
  const size_t wanted = std::min(frames, range.last == SIZE_MAX ? frames : range.last + 1) - std::min(frames, first);
  ProgressLine progress(io.err, io.err_is_terminal, "render:", wanted);
  size_t decoded = 0, done = 0, without = 0;
  std::vector<std::string> written;
  // The batch the video encoder is taking (waited for before the next, and
  // before any error leaves this function).
  std::future<void> encoding_batch;

  // Frames in flight: one a thread, but no more than the memory bound
  // holds (a frame's pictures, light, codes and file: about 28 bytes a
  // pixel, 230 MB at 4K); the bands of rows keep every thread busy on fewer
  // frames.
  const size_t pixels = static_cast<size_t>(pending->width) * static_cast<size_t>(pending->height);
  const size_t in_flight =
      std::max<size_t>(1, std::min<size_t>(threads, kFramesInFlightBytes / std::max<size_t>(1, kFrameBytesPerPixel * pixels)));
  while (more && done + without < wanted) {
    // A batch of frames decoded in order.
    std::vector<std::unique_ptr<FrameWork>> batch;
    while (batch.size() < in_flight && done + without + batch.size() < wanted) {
      auto work = std::make_unique<FrameWork>();
      size_t frame = pending_frame;
      if (pending) {
        work->picture = std::move(*pending);
        pending.reset();
      } else if (!(more = reader.next(&work->picture, &frame))) {
        break;
      }
      ++decoded;
      work->frame = frame;
      work->mapping = mappings.of_frame(frame);
      if (o.compare_modes) work->enhanced = enhanced_mappings.of_frame(frame);
      if (!work->mapping) {
        if (o.frame) throw CommandError(o.input + ": " + frame_label(frame) + " has no metadata");
        ++without;
        continue;
      }
      batch.push_back(std::move(work));
    }
    InterruptionWatch::check();
    if (batch.empty()) break;

    map_and_code(batch, o, mapping, encoder, threads,
                 kind != OutputKind::video ? std::optional<PictureFormat>(format) : std::nullopt);
    InterruptionWatch::check();

    if (kind == OutputKind::video) {
      // The encoder takes a batch while the next one is decoded and mapped;
      // one batch at a time, in order.
      if (!video)
        video = std::make_unique<VideoFile>(o.output, batch.front()->picture.width, batch.front()->picture.height,
                                            source.rate_numerator(), source.rate_denominator(), encoding, threads,
                                            video_options);
      if (encoding_batch.valid()) encoding_batch.get();
      auto taken = std::make_shared<std::vector<std::unique_ptr<FrameWork>>>(std::move(batch));
      VideoFile* file = video.get();
      encoding_batch = std::async(std::launch::async, [file, taken] {
        for (auto& w : *taken) file->add(w->codes.data());
      });
      done += taken->size();
      progress.update(done);
      continue;
    }
    for (auto& w : batch) {
      {
        const std::string path = kind == OutputKind::picture ? o.output : set->path_of(frame_file(w->frame, format));
        write_file_atomically(path, w->file);
        written.push_back(path);
      }
      ++done;
      progress.update(done);
    }
  }
  if (encoding_batch.valid()) encoding_batch.get();
  if (video) video->finish();
  progress.finish();

  if (!o.frame && !segment && decoded < frames)
    io.err << "velmora: warning: " << o.input << ": " << decoded << " pictures decoded for " << frames
           << " frames of metadata\n";
  if (without > 0) io.err << "velmora: warning: " << without << " frames come before any payload and were not rendered\n";
  if (done == 0) throw CommandError(o.input + ": no frame with metadata was rendered");
  if (set) set->commit();
  report_rendered(o, kind, format, done, first, directory, written, video.get(), io.out);
  return 0;
}

}  // namespace

void add_render_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<RenderOptions>();
  CLI::App* sub = app.add_subcommand(
      "render", "Render an HDR10+ video's frames as a display shows them through libvelmora's LUTs");
  sub->add_option("input", o->input, "HEVC or AV1 video with pictures (Annex B, IVF, Matroska, MP4)")
      ->required()
      ->each(note_input_file);
  add_display_options(*sub, o->display);
  sub->add_option("--metadata", o->metadata,
                  "Take frame N's metadata from entry N of this file (JSON, payloads, or a video) instead of the input")
      ->each(note_input_file);
  add_decode_order_flag(*sub, o->decode_order);
  sub->add_option("-o,--output", o->output,
                  "DIR/ for frame_NNNNNN.png (or .exr) pictures, x.png or x.exr for the --frame picture, or x.mkv / "
                  "x.mp4 for a video")
      ->required();
  sub->add_option("--frame", o->frame, "Only this frame (presentation order, from 0)")
      ->check(frame_number());
  sub->add_option("--frames", o->frames, "A-B: only these frames (from 0), a segment that velmora merge joins to others");
  sub->add_option("--chunk", o->chunk, "I/N: only chunk I (from 0) of the film cut into N, as velmora plan cuts it");
  sub->add_flag("--lossless", o->lossless,
                "A video coded without loss: it decodes to the rendered frames, and segments join into one run's");
  sub->add_option("--encode", o->encode,
                  "The output's transfer: srgb (Display P3 with the sRGB curve), pq (PQ up to the peak) or linear")
      ->check(CLI::IsMember(encoding_names()))
      ->default_str("srgb");
  sub->add_option("--format", o->format,
                  "The pictures of a directory: png (16-bit, the default) or exr (OpenEXR half-float linear light, "
                  "Display P3); a picture's name says its own");
  CLI::Option* compare =
      sub->add_flag("--compare", o->compare, "Left half tone-mapped, right half the source clipped at the peak");
  sub->add_flag("--compare-modes", o->compare_modes,
                "Left half the standard picture, right half the enhanced one (each on its own default grid)")
      ->excludes(compare)
      ->excludes(sub->get_option("--mode"));
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->add_flag("--exact", o->exact, "Every pixel through the library's per-point steps instead of the LUT");
  sub->add_option("--threads", o->threads, "Threads (0: one per core; at most one per core)")->default_val(0);
  CLI::Option* encode = sub->get_option("--encode");
  sub->callback([o, encode, &io, &result] {
    o->encode_given = encode->count() > 0;
    result.status = run_render(*o, io);
  });
}

}  // namespace velmora_cli
