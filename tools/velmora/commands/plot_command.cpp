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
#include "host/display_peaks.h"
#include "support/output_files.h"
#include "plot/metadata_chart.h"
#include "plot/metadata_figure.h"
#include "plot/tone_curve_chart.h"
#include "plot/tone_curve_figure.h"
#include "host/pq_curve.h"
#include "render/hdr10_static_record.h"
#include "velmora/tone_curve.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

// Draws two kinds of chart from one streamed input. Both commands settle the chart format from the
// output name first, so a bad name fails before any input is read. The metadata plot runs the
// whole stream through a sink that fills a figure, while the curve plot stops at one frame and
// builds its figure from that frame's decoded record. Either figure is then turned into a chart,
// written atomically and reported in one closing line.
ChartFormat output_format(const std::string& path) {
  const std::optional<ChartFormat> f = chart_format_of(path);
  if (!f) throw CommandError("-o " + path + ": a plot is written as .png or .svg; name the file so");
  return *f;
}

struct MetadataPlotOptions {
  InputOptions input;
  std::string output;
};

int run_plot_metadata(const MetadataPlotOptions& o, Io& io) {
  const ChartFormat format = output_format(o.output);
  MetadataFigure figure;
  MetadataFigureSink sink(figure);
  const StreamedInput in = stream_input(o.input, sink);
  if (in.frames == 0) throw CommandError(in.info.name + ": no frames");
  figure.title = in.info.name + ": HDR10+ metadata, window 0";
  // Frames without any payload would leave nothing to plot, so this is refused separately from an
  // input with no frames at all.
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
  // Evaluated when the options object is built, which is at registration, before the arguments are
  // parsed; a mode given on the command line then replaces it.
  velmora::PictureMode mode = library_picture_mode();
};

int run_plot_curve(const CurvePlotOptions& o, Io& io) {
  const ChartFormat format = output_format(o.output);
  // The black level takes part in this check because it must lie below each peak. It runs before
  // the input is opened.
  const std::vector<float> peaks = parse_display_peaks(o.peaks, o.black, "--peak");
  // Reading stops once the frame is out.
  struct OneFrame : velmora_media::FrameSink {
    size_t wanted = 0;
    // Two flags, because a frame that is missing and a frame that carries no payload end in
    // different errors.
    bool seen = false, has_metadata = false;
    int32_t status = 0;
    HDR10PlusParsedMetaData record{};
    void frame(const velmora_media::StreamFrame& f) override {
      // Earlier frames are passed over undecoded. For `--frame 5`, frames 0 to 4 return here and
      // frame 5 is kept.
      if (f.number != wanted) return;
      seen = true;
      has_metadata = f.payload != nullptr;
      if (f.payload) {
        const DecodedPayload decoded = decode_payload(f.payload->bytes);
        // The record and status are copied into the sink, because the decoded payload is local to
        // this block and the figure is built only after reading has ended.
        record = decoded.record;
        status = decoded.status;
      }
      // Thrown whether or not the frame has a payload, since no later frame could change the
      // answer.
      throw velmora_media::StopReading{};
    }
  } one;
  one.wanted = o.frame;
  // Wraps `one`, so the stream feeds this sink first and `one` receives its frames through it.
  // `one.wanted` must be set before reading starts.
  StaticRecordSink plain_hdr10(one, o.input.path, velmora_media::input_kind_from_name(o.input.kind), io);
  const StreamedInput input = stream_input(o.input, plain_hdr10);
  const std::string& name = input.info.name;
  // When the frame was not seen, reading was never stopped early, so the count in the message
  // covers the whole input.
  if (!one.seen)
    throw CommandError(name + ": no " + frame_label(o.frame) + " (" + std::to_string(input.frames) + " frames)");
  // Must come before the status check: without a payload the status is still 0 and the record all
  // zeros, which would otherwise be drawn as a curve.
  if (!one.has_metadata) throw CommandError(name + ": " + frame_label(o.frame) + " has no metadata");
  // The curve of a frame the library's entry refuses is none it would use.
  if (one.status != 0) throw CommandError(name + ": " + frame_label(o.frame) + ": " + library_refusal(one.status));
  const HDR10PlusParsedMetaData& record = one.record;

  ToneCurveFigure figure = tone_curve_figure(record, peaks, o.black, o.mode);
  figure.title = name + ", " + frame_label(o.frame) + ": tone curves" +
                 (o.mode == velmora::PictureMode::enhanced ? " (enhanced)" : "");
  write_file_atomically(o.output, tone_curve_chart(figure, format)->finish());
  io.out << "tone curves (" << counted(peaks.size(), "display", "displays") << ", "
         << frame_label(o.frame) << "): " << o.output << "\n";
  return 0;
}

}  // namespace

void add_plot_command(CLI::App& app, Io& io, CommandResult& result) {
  CLI::App* plot = app.add_subcommand("plot", "Draw an input's metadata or a frame's tone curves (PNG or SVG)");
  // A bare `plot` is a usage error; exactly one of the two charts has to be named.
  plot->require_subcommand(1);

  auto m = std::make_shared<MetadataPlotOptions>();
  CLI::App* meta = plot->add_subcommand(
      "metadata", "Per frame: maxSCL R/G/B, average maxRGB and the percentile bands, scene changes marked");
  add_input_options(*meta, m->input);
  meta->add_option("-o,--output", m->output, "The chart: NAME.png or NAME.svg")->required();
  // Each chart has its own options object, kept alive by its callback, so the two `-o` values
  // never mix.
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
