// `velmora generate` (work in progress): HDR10+ metadata measured from the
// pictures of HDR10 video, per frame or per scene, written in the common
// JSON layout. Not yet: --target-display's curve, --crop auto, --compare.
#include <algorithm>
#include <array>
#include <cmath>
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

int run_generate(const GenerateOptions& o, Io& io) {
  check_picture_input(o.input);
  PictureSource source(o.input, static_cast<int>(o.threads));
  std::unique_ptr<OutputFile> file;
  if (o.output != "-") file = std::make_unique<OutputFile>(o.output);
  std::ostream& out = file ? file->stream() : io.out;
  velmora_media::Hdr10PlusJsonWriter writer(out, false, "velmora", tool_version());

  const bool per_scene = o.scenes == "auto";
  LightStatistics scene;
  std::array<double, kCutBands> last_bands{};
  size_t scene_frames = 0, frame = 0, scene_id = 0, scene_first = 0;
  std::vector<HDR10PlusParsedMetaData> pending;  // per-frame records of no scene
  auto write_scene = [&] {
    if (scene_frames == 0) return;
    const HDR10PlusParsedMetaData m = record_of(scene);
    for (size_t i = 0; i < scene_frames; ++i)
      writer.add({&m, static_cast<uint32_t>(scene_id), static_cast<uint32_t>(i), scene_first + i});
    ++scene_id;
    scene = LightStatistics{};
    scene_frames = 0;
  };
  Picture picture;
  bool first = true;
  while (source.next(&picture)) {
    if (first) warn_of_assumptions(source, o.assume_pq, io);
    first = false;
    const PixelWindow window{0, 0, picture.width, picture.height};
    const LightStatistics s = measure_light(picture, window, static_cast<int>(std::max(1u, o.threads)));
    if (per_scene) {
      const auto bands = bands_of(s);
      if (scene_frames >= kShortestScene && distance(bands, last_bands) > kCutDistance) {
        write_scene();
        scene_first = frame;
      }
      last_bands = bands;
      scene.add(s);
      ++scene_frames;
    } else {
      const HDR10PlusParsedMetaData m = record_of(s);
      writer.add({&m, static_cast<uint32_t>(frame), 0, frame});
    }
    ++frame;
  }
  if (per_scene) write_scene();
  if (frame == 0) throw CommandError(o.input + ": no pictures");
  writer.finish();
  if (file) file->commit();
  return 0;
}

}  // namespace

void add_generate_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<GenerateOptions>();
  CLI::App* sub = app.add_subcommand("generate", "Measure HDR10+ metadata from the pictures of HDR10 video (in progress)");
  sub->add_option("input", o->input, "HEVC or AV1 video with pictures")->required()->each(note_input_file);
  sub->add_option("-o,--output", o->output, "The JSON file (standard output when not given)");
  sub->add_option("--scenes", o->scenes, "auto: scenes found from the pictures; none: every frame its own")
      ->check(CLI::IsMember({"auto", "none"}));
  sub->add_option("--threads", o->threads, "Threads for decoding and measuring (0: all)");
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->callback([o, &io, &result] { result.status = run_generate(*o, io); });
}

}  // namespace velmora_cli
