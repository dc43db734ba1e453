// `velmora plot metadata` and `velmora plot curve`: an input's metadata over
// its frames, and a frame's tone curves for a set of displays, as PNG or
// SVG charts.
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>

#include "commands/subcommands.h"
#include "support/command.h"
#include "host/frame_modules.h"
#include "host/lut_generation.h"
#include "host/decoded_frames.h"
#include "host/frame_stream.h"
#include "host/input_options.h"
#include "support/output_files.h"
#include "plot/metadata_chart.h"
#include "plot/tone_curve_chart.h"
#include "host/pq_curve.h"
#include "velmora/tone_curve.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

// Samples of each curve, evenly spread over the PQ signal.
constexpr unsigned kCurveSamples = 2048;

// maxSCL, average maxRGB and the percentiles count steps of 0.1 cd/m2.
double cd_m2_of_metadata_steps(uint32_t steps) { return static_cast<double>(steps) * 0.1; }
// The curve's input and the scene peak are linear light with 1.0 at the PQ top.
double cd_m2_of_linear(double linear) { return linear * kPqFullScaleCdM2; }

ChartFormat output_format(const std::string& path) {
  const std::optional<ChartFormat> f = chart_format_of(path);
  if (!f) throw CommandError("-o " + path + ": a plot is written as .png or .svg; name the file so");
  return *f;
}

struct MetadataPlotOptions {
  InputOptions input;
  std::string output;
};

// The chart's numbers, gathered frame by frame: the figure keeps these
// per frame (maxSCL, average maxRGB, up to 15 percentiles), no payload.
class MetadataPlotSink : public velmora_media::FrameSink {
 public:
  explicit MetadataPlotSink(MetadataFigure& figure) : figure_(figure) {}
  void frame(const velmora_media::StreamFrame& f) override {
    scenes_.scene_of(f);
    FrameStatistics s;
    if (f.payload) {
      const HDR10PlusParsedMetaData& m = decoder_(*f.payload).record;
      s.present = true;
      for (int c = 0; c < 3; ++c) s.maxscl[c] = cd_m2_of_metadata_steps(m.maxscl[0][c]);
      s.average_maxrgb = cd_m2_of_metadata_steps(m.average_maxrgb[0]);
      const unsigned n = std::min<unsigned>(m.num_distribution_maxrgb_percentiles[0], 15);
      for (unsigned i = 0; i < n; ++i)
        s.percentiles.push_back(
            {m.distribution_maxrgb_percentages[0][i], cd_m2_of_metadata_steps(m.distribution_maxrgb_percentiles[0][i])});
      std::sort(s.percentiles.begin(), s.percentiles.end());
      ++with_metadata;
    }
    if (f.number > 0 && scenes_.starts_scene()) figure_.scene_starts.push_back(f.number);
    figure_.frames.push_back(std::move(s));
  }
  size_t with_metadata = 0;
  uint32_t scenes() const { return scenes_.count(); }

 private:
  MetadataFigure& figure_;
  PayloadDecoder decoder_;
  SceneCounter scenes_;
};

int run_plot_metadata(const MetadataPlotOptions& o, Io& io) {
  const ChartFormat format = output_format(o.output);
  MetadataFigure figure;
  MetadataPlotSink sink(figure);
  const StreamedInput in = stream_input(o.input, sink);
  if (in.frames == 0) throw CommandError(in.info.name + ": no frames");
  figure.title = in.info.name + ": HDR10+ metadata, window 0";
  if (sink.with_metadata == 0) throw CommandError(in.info.name + ": no frame has metadata");
  write_file_atomically(o.output, metadata_chart(figure, format)->finish());
  io.out << "metadata plot (" << counted(in.frames, "frame", "frames") << ", " << counted(sink.scenes(), "scene", "scenes") << "): " << o.output << "\n";
  return 0;
}

struct CurvePlotOptions {
  InputOptions input;
  std::string output;
  size_t frame = 0;
  std::string peaks;  // comma-separated
  float black = 0.0f;
  velmora::PictureMode mode = library_picture_mode();
};

// The enhanced picture's output for grey source light `linear` (1.0 =
// 10000 cd/m2) on the display of `params`, relative to its peak and with
// its black added back: the curve with the highlights' shoulder,
// through the per-point steps themselves.
std::vector<float> enhanced_grey_levels(const TMParams_perCase& params, const velmora::FramePlan& plan,
                                        const std::vector<float>& linear) {
  const size_t n = linear.size();
  std::vector<float> codes(n);
  for (size_t i = 0; i < n; ++i) codes[i] = static_cast<float>(i) * (velmora::kLargestGridCode / float(n - 1));
  std::vector<float> r = codes, g = codes, b = codes, scratch(2 * n);
  float* planes[3] = {r.data(), g.data(), b.data()};
  velmora::apply_frame_steps(frame_modules(), params, plan, planes, static_cast<uint32_t>(n), scratch.data(),
                             scratch.data() + n);
  const float black = params.min_luminance / params.max_luminance;
  for (size_t i = 0; i < n; ++i) r[i] = black + (1.0f - black) * r[i];
  return r;
}

std::vector<float> parse_peaks(const std::string& list, float black) {
  std::vector<std::string> items;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  if (!list.empty() && list.back() == ',') items.push_back("");
  std::vector<float> peaks;
  for (const std::string& item : items) {
    size_t used = 0;
    float p = 0.0f;
    try {
      p = std::stof(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != item.size())
      throw CommandError("--peak " + list + ": each display peak must be a number" +
                         (item.empty() ? " (one is empty)" : " (not " + item + ")"));
    // The same display every other command takes.
    check_display(Display{p, black});
    peaks.push_back(p);
  }
  if (peaks.empty()) throw CommandError("--peak: name at least one display peak");
  return peaks;
}

int run_plot_curve(const CurvePlotOptions& o, Io& io) {
  const ChartFormat format = output_format(o.output);
  const std::vector<float> peaks = parse_peaks(o.peaks, o.black);
  // Reading stops once the frame is out.
  struct OneFrame : velmora_media::FrameSink {
    size_t wanted = 0;
    bool seen = false, has_metadata = false;
    int32_t status = 0;
    HDR10PlusParsedMetaData record{};
    void frame(const velmora_media::StreamFrame& f) override {
      if (f.number != wanted) return;
      seen = true;
      has_metadata = f.payload != nullptr;
      if (f.payload) {
        const DecodedPayload decoded = decode_payload(f.payload->bytes);
        record = decoded.record;
        status = decoded.status;
      }
      throw velmora_media::StopReading{};
    }
  } one;
  one.wanted = o.frame;
  const StreamedInput input = stream_input(o.input, one);
  const std::string& name = input.info.name;
  if (!one.seen)
    throw CommandError(name + ": no " + frame_label(o.frame) + " (" + std::to_string(input.frames) + " frames)");
  if (!one.has_metadata) throw CommandError(name + ": " + frame_label(o.frame) + " has no metadata");
  // The curve of a frame the library's entry refuses is none it would use.
  if (one.status != 0) throw CommandError(name + ": " + frame_label(o.frame) + ": " + library_refusal(one.status));
  const HDR10PlusParsedMetaData& record = one.record;

  std::vector<float> linear(kCurveSamples);
  for (unsigned i = 0; i < kCurveSamples; ++i)
    linear[i] = static_cast<float>(pq_light(i / double(kCurveSamples - 1)) / kPqFullScaleCdM2);
  ToneCurveFigure figure;
  figure.title = name + ", " + frame_label(o.frame) + ": tone curves" +
                 (o.mode == velmora::PictureMode::enhanced ? " (enhanced)" : "");
  for (float peak : peaks) {
    // The entry's plan for this display: its curve and normalising peak.
    const TMParams_perCase params = host_params(Display{peak, o.black, 17});
    const velmora::FramePlan plan = velmora::plan_frame(frame_modules(), params, record, o.mode);
    figure.scene_peak = cd_m2_of_linear(plan.scene_peak);
    std::vector<float> in(kCurveSamples), out(kCurveSamples);
    if (o.mode == velmora::PictureMode::enhanced) {
      out = enhanced_grey_levels(params, plan, linear);
    } else {
      for (unsigned i = 0; i < kCurveSamples; ++i) in[i] = linear[i] * (1.0f / plan.peak);  // as the entry normalises
      nth_order_tone_mapping_curve(&params, kCurveSamples, &plan.curve, in.data(), out.data());
    }
    ToneCurveSeries s;
    s.display_peak = peak;
    for (unsigned i = 0; i < kCurveSamples; ++i)
      s.points.push_back({cd_m2_of_linear(linear[i]), static_cast<double>(out[i]) * peak});
    s.knee_in = cd_m2_of_linear(static_cast<double>(plan.curve.knee_point_x) * plan.peak);
    s.knee_out = static_cast<double>(plan.curve.knee_point_y) * peak;
    figure.curves.push_back(std::move(s));
  }
  write_file_atomically(o.output, tone_curve_chart(figure, format)->finish());
  io.out << "tone curves (" << counted(peaks.size(), "display", "displays") << ", "
         << frame_label(o.frame) << "): " << o.output << "\n";
  return 0;
}

}  // namespace

void add_plot_command(CLI::App& app, Io& io, CommandResult& result) {
  CLI::App* plot = app.add_subcommand("plot", "Draw an input's metadata or a frame's tone curves (PNG or SVG)");
  plot->require_subcommand(1);

  auto m = std::make_shared<MetadataPlotOptions>();
  CLI::App* meta = plot->add_subcommand(
      "metadata", "Per frame: maxSCL R/G/B, average maxRGB and the percentile bands, scene changes marked");
  add_input_options(*meta, m->input);
  meta->add_option("-o,--output", m->output, "The chart: NAME.png or NAME.svg")->required();
  meta->callback([m, &io, &result] { result.status = run_plot_metadata(*m, io); });

  auto c = std::make_shared<CurvePlotOptions>();
  CLI::App* curve = plot->add_subcommand(
      "curve", "A frame's tone curves for each display peak, with the knee, scene peak and display peaks marked");
  add_input_options(*curve, c->input);
  curve->add_option("--frame", c->frame, "The frame (presentation order, from 0)")->default_val(0)
      ->check(frame_number());
  curve->add_option("--peak", c->peaks, "Display peaks, cd/m2, comma-separated (each above 0, at most 10000)")
      ->required();
  curve->add_option("--black", c->black, "The displays' black level, cd/m2 (at least 0, below each peak)")
      ->default_val(0.0f);
  curve->add_option("-o,--output", c->output, "The chart: NAME.png or NAME.svg")->required();
  add_picture_mode_option(*curve, c->mode);
  curve->callback([c, &io, &result] { result.status = run_plot_curve(*c, io); });
}

}  // namespace velmora_cli
