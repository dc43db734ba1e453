// `velmora generate` (work in progress): HDR10+ metadata measured from the
// pictures of HDR10 video, per frame or per scene, written in the common
// JSON layout. Not yet: --target-display's curve, --compare.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/subcommands.h"
#include "host/pq_curve.h"
#include "host/tool_version.h"
#include "media/hdr10plus_json.h"
#include "render/light_statistics.h"
#include "render/picture_input.h"
#include "render/picture_source.h"
#include "support/command.h"
#include "support/output_files.h"
#include "support/read_inputs.h"

namespace velmora_cli {

namespace {

struct GenerateOptions {
  std::string input, output = "-";
  std::string scenes = "auto";
  std::string crop = "none";
  std::string frames;
  unsigned threads = 0;
  bool assume_pq = false;
};

// The percentages real HDR10+ metadata states.
constexpr std::array<uint8_t, 9> kPercentages = {1, 5, 10, 25, 50, 75, 90, 95, 99};

// Scene cuts: the distance between neighbouring frames' distributions of
// maxRGB over 64 bands of the PQ signal, half the sum of the differences
// of their shares (0: the same, 1: nothing in common).
constexpr int kCutBands = 64;
constexpr double kCutDistance = 0.3;
constexpr size_t kShortestScene = 2;

std::array<double, kCutBands> bands_of(const LightStatistics& s) {
  std::array<double, kCutBands> b{};
  if (s.pixels == 0) return b;
  for (size_t step = 0; step < s.histogram.size(); ++step) {
    if (s.histogram[step] == 0) continue;
    const double cd = static_cast<double>(step) / kLightStepsPerCdM2;
    const int band = std::min(kCutBands - 1, static_cast<int>(std::floor(pq_signal(cd) * kCutBands)));
    b[static_cast<size_t>(band)] += static_cast<double>(s.histogram[step]) / static_cast<double>(s.pixels);
  }
  return b;
}

double distance(const std::array<double, kCutBands>& a, const std::array<double, kCutBands>& b) {
  double d = 0;
  for (int i = 0; i < kCutBands; ++i) d += std::fabs(a[static_cast<size_t>(i)] - b[static_cast<size_t>(i)]);
  return d / 2;
}

HDR10PlusParsedMetaData record_of(const LightStatistics& s) {
  HDR10PlusParsedMetaData m;
  std::memset(&m, 0, sizeof m);
  m.itu_t_t35_country_code = 0xB5;
  m.itu_t_t35_terminal_provider_code = 0x003C;
  m.itu_t_t35_terminal_provider_oriented_code = 0x0001;
  m.application_identifier = 4;
  m.application_version = 1;
  m.num_windows = 1;
  for (int c = 0; c < 3; ++c) m.maxscl[0][c] = s.largest(c);
  m.average_maxrgb[0] = s.average();
  m.num_distribution_maxrgb_percentiles[0] = static_cast<uint8_t>(kPercentages.size());
  for (size_t i = 0; i < kPercentages.size(); ++i) {
    m.distribution_maxrgb_percentages[0][i] = kPercentages[i];
    m.distribution_maxrgb_percentiles[0][i] = s.percentile(kPercentages[i]);
  }
  return m;
}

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

// The first frames of scenes, one number a line.
std::vector<size_t> read_scene_starts(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw CommandError("cannot read " + path);
  std::vector<size_t> starts;
  std::string line;
  for (size_t n = 1; std::getline(in, line); ++n) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    size_t used = 0;
    unsigned long long v = 0;
    try {
      v = std::stoull(line, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || line.find_first_not_of(" \t\r", used) != std::string::npos || line[0] == '-')
      throw CommandError(path + ": line " + std::to_string(n) + ": a frame number, from 0");
    if (!starts.empty() && v <= starts.back())
      throw CommandError(path + ": line " + std::to_string(n) + ": the scene starts must rise");
    starts.push_back(static_cast<size_t>(v));
  }
  return starts;
}

struct FrameRange {
  size_t first = 0, last = SIZE_MAX;
};

FrameRange parse_frames(const std::string& text) {
  FrameRange r;
  if (text.empty()) return r;
  unsigned long long a = 0, b = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%llu-%llu%c", &a, &b, &tail) != 2 || b < a || text[0] == '-')
    throw UsageError("--frames \"" + text + "\": A-B, the first and the last frame, from 0");
  r.first = static_cast<size_t>(a);
  r.last = static_cast<size_t>(b);
  return r;
}

// One scene being measured: its frames' pooled statistics and, for
// --crop auto, the window each frame was measured over.
struct SceneInProgress {
  LightStatistics pooled;
  PixelWindow window;  // the union of the frames' windows
  std::vector<uint64_t> frame_areas;
  size_t first_frame = 0;
  size_t frames() const { return frame_areas.size(); }
};

int run_generate(const GenerateOptions& o, Io& io) {
  check_picture_input(o.input);
  const FrameRange range = parse_frames(o.frames);
  std::vector<size_t> starts;
  const bool from_file = o.scenes != "auto" && o.scenes != "none";
  if (from_file) starts = read_scene_starts(o.scenes);
  PictureSource source(o.input, static_cast<int>(o.threads));
  std::unique_ptr<OutputFile> file;
  if (o.output != "-") file = std::make_unique<OutputFile>(o.output);
  std::ostream& out = file ? file->stream() : io.out;
  velmora_media::Hdr10PlusJsonWriter writer(out, false, "velmora", tool_version());
  const int threads = static_cast<int>(std::max(1u, o.threads));

  SceneInProgress scene;
  size_t scene_id = 0, written = 0;
  std::array<double, kCutBands> last_bands{};
  auto write_scene = [&] {
    if (scene.frames() == 0) return;
    // Frames measured over a smaller window than the scene's had only
    // black beside it.
    const uint64_t area = static_cast<uint64_t>(scene.window.width) * static_cast<uint64_t>(scene.window.height);
    for (uint64_t frame_area : scene.frame_areas)
      if (area > frame_area) scene.pooled.add_black(area - frame_area);
    if (o.crop == "auto")
      io.err << "velmora: scene " << scene_id << " (frames " << scene.first_frame << " to "
             << scene.first_frame + scene.frames() - 1 << "): crop " << scene.window.x << "," << scene.window.y << ","
             << scene.window.width << "," << scene.window.height << "\n";
    const HDR10PlusParsedMetaData m = record_of(scene.pooled);
    for (size_t i = 0; i < scene.frames(); ++i)
      writer.add({&m, static_cast<uint32_t>(scene_id), static_cast<uint32_t>(i), written++});
    ++scene_id;
    scene = SceneInProgress{};
  };
  Picture picture;
  size_t frame = 0;
  size_t next_start = 0;
  for (; frame <= range.last && source.next(&picture); ++frame) {
    if (frame == 0) warn_of_assumptions(source, o.assume_pq, io);
    if (frame < range.first) continue;
    PixelWindow window{0, 0, picture.width, picture.height};
    if (o.crop == "auto") {
      window = lit_window(picture);
    } else if (o.crop != "none") {
      window = parse_crop(o.crop, picture.width, picture.height);
    }
    LightStatistics s;
    if (!window.empty()) s = measure_light(picture, window, threads);
    bool cut = scene.frames() > 0 && o.scenes == "none";
    if (o.scenes == "auto") {
      const auto bands = bands_of(s);
      cut = scene.frames() >= kShortestScene && distance(bands, last_bands) > kCutDistance;
      last_bands = bands;
    }
    if (from_file) {
      while (next_start < starts.size() && starts[next_start] <= frame) {
        cut = cut || (starts[next_start] == frame && scene.frames() > 0);
        ++next_start;
      }
    }
    if (cut) write_scene();
    if (scene.frames() == 0) scene.first_frame = frame;
    scene.pooled.add(s);
    scene.window = joined(scene.window, window);
    scene.frame_areas.push_back(static_cast<uint64_t>(window.width) * static_cast<uint64_t>(window.height));
  }
  write_scene();
  if (written == 0) throw CommandError(o.input + ": no pictures" + (range.first > 0 ? " in --frames" : ""));
  writer.finish();
  if (file) file->commit();
  io.err << "velmora: measured " << written << " frames in " << scene_id << " scenes\n";
  return 0;
}

}  // namespace

void add_generate_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<GenerateOptions>();
  CLI::App* sub = app.add_subcommand("generate", "Measure HDR10+ metadata from the pictures of HDR10 video (in progress)");
  sub->add_option("input", o->input, "HEVC or AV1 video with pictures")->required()->each(note_input_file);
  sub->add_option("-o,--output", o->output, "The JSON file (standard output when not given)");
  sub->add_option("--scenes", o->scenes,
                  "auto: scenes found from the pictures; none: every frame its own; FILE: the first frame of each "
                  "scene, one number a line");
  sub->add_option("--crop", o->crop, "auto: leave out black bars; none; or X,Y,W,H");
  sub->add_option("--frames", o->frames, "A-B: only these frames (from 0)");
  sub->add_option("--threads", o->threads, "Threads for decoding and measuring (0: all)");
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->callback([o, &io, &result] { result.status = run_generate(*o, io); });
}

}  // namespace velmora_cli
