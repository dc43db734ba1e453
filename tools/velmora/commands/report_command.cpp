// `velmora report`: an input's HDR10+ on one page (or in one JSON document):
// inspect's summary, validate's findings, plot's metadata chart and tone
// curves, a row per scene with what it carries and, where the input has
// pictures, what they measure and what a few displays show of them.
// The metadata is read once as a stream, the pictures once after it; what
// is kept grows with the scenes, not the frames.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/report_page.h"
#include "commands/subcommands.h"
#include "host/decoded_frames.h"
#include "host/display.h"
#include "host/display_peaks.h"
#include "host/frame_stream.h"
#include "host/host_block.h"
#include "host/input_options.h"
#include "host/input_summary.h"
#include "host/payload_validation.h"
#include "host/pq_curve.h"
#include "plot/metadata_chart.h"
#include "plot/metadata_figure.h"
#include "plot/tone_curve_chart.h"
#include "plot/tone_curve_figure.h"
#include "render/frame_mapping.h"
#include "render/light_statistics.h"
#include "render/picture_input.h"
#include "render/picture_source.h"
#include "render/thumbnail.h"
#include "support/command.h"
#include "support/frame_range.h"
#include "support/interruption.h"
#include "support/number_text.h"
#include "support/output_files.h"
#include "support/parallel_jobs.h"
#include "support/progress_line.h"
#include "support/utf8_text.h"

namespace velmora_cli {

namespace {

using Json = nlohmann::ordered_json;

// A change of this many percent of the PQ signal is about the step a
// viewer sees: a scene's average that moves more between two frames is
// flagged, and so is a measured average or 99th percentile this far from
// the carried one.
constexpr double kVisiblePqStep = 3.0;

// The metadata chart: at most this many points across (about one per
// pixel of its plotting area), and the scene changes marked up to this
// many scenes (beyond, the marks would grey the chart).
constexpr size_t kChartPoints = 1200;
constexpr size_t kMarkedScenes = 400;

// Thumbnails, pixels across: a few kilobytes each.
constexpr int kThumbnailWidth = 128;

// Tone curves are drawn for at most this many scenes (the brightest, the
// darkest, the longest).
constexpr size_t kCurveScenes = 3;

struct ReportOptions {
  InputOptions input;
  std::string output;
  std::string peaks = "100,400,1000";
  std::string mode;
  std::string frames;
  std::string format;
  bool assume_pq = false;
};

double cd_m2_of_steps(uint32_t steps) { return static_cast<double>(steps) / kLightStepsPerCdM2; }
double pq_percent(double cd_m2) { return 100.0 * pq_signal(cd_m2); }

std::string mode_name(velmora::PictureMode mode) {
  return mode == velmora::PictureMode::enhanced ? "enhanced" : "standard";
}

// One scene as its frames come: what its first frame carries, and the
// largest step of the average between two of its frames.
struct SceneRow {
  size_t first_frame = 0, frames = 0;
  bool has_metadata = false;
  int32_t status = 0;
  std::vector<uint8_t> payload;  // the first frame's, for its curve and thumbnails
  uint32_t maxscl[3] = {0, 0, 0}, average = 0;
  std::optional<uint32_t> p99;
  double largest_step = 0.0;  // PQ %
  double last_average_pq = 0.0;
};

// The sinks every frame goes to, each seeing the frames as if alone: the
// summary and the checks each mark a payload handled for themselves.
class ReportSink : public velmora_media::FrameSink {
 public:
  ReportSink(const FrameRange& range, MetadataFigure& figure, std::function<void(const PayloadFinding&)> found)
      : validation(false, std::move(found)), figure_points(figure, kChartPoints), range_(range) {}

  void frame(const velmora_media::StreamFrame& f) override {
    if (f.number > range_.last) throw velmora_media::StopReading{};
    if (!range_.holds(f.number)) return;
    ++frames_;
    const bool handled = f.payload && f.payload->handled;
    payloads_ += f.payload && !handled;  // first shown here
    validation.frame(f);
    const bool checked = f.payload && f.payload->handled;
    if (f.payload) f.payload->handled = handled;
    summary.frame(f);
    if (f.payload) f.payload->handled = checked || f.payload->handled;
    // The chart counts the range's frames from 0.
    velmora_media::StreamFrame in_range = f;
    in_range.number = f.number - range_.first;
    figure_points.frame(in_range);
    row(f);
  }
  void hidden(const velmora_media::StreamFrame& f) override {
    if (range_.whole()) validation.hidden(f);
  }
  void unshown_payload(const velmora_media::StreamPayload& p) override {
    if (!range_.whole()) return;
    validation.unshown_payload(p);
    summary.unshown_payload(p);
  }

  // The read's figures for the range alone.
  StreamedInput in_range(StreamedInput in) const {
    if (range_.whole()) return in;
    in.frames = frames_;
    in.payloads = payloads_;
    return in;
  }

  PayloadValidation validation;
  InputSummary summary;
  MetadataFigureSink figure_points;
  std::vector<SceneRow> scenes;

 private:
  void row(const velmora_media::StreamFrame& f) {
    scene_counter_.scene_of(f);
    if (scene_counter_.starts_scene()) {
      SceneRow r;
      r.first_frame = f.number;
      if (f.payload) {
        const DecodedPayload& p = decoder_(*f.payload);
        r.has_metadata = true;
        r.status = p.status;
        r.payload = f.payload->bytes;
        const HDR10PlusParsedMetaData& m = p.record;
        for (int c = 0; c < 3; ++c) r.maxscl[c] = m.maxscl[0][c];
        r.average = m.average_maxrgb[0];
        const int i99 = distribution_entry(m, 99);
        if (i99 >= 0) r.p99 = m.distribution_maxrgb_percentiles[0][i99];
        r.last_average_pq = pq_percent(cd_m2_of_steps(r.average));
      }
      scenes.push_back(std::move(r));
    } else if (f.payload) {
      SceneRow& r = scenes.back();
      const double pq = pq_percent(cd_m2_of_steps(decoder_(*f.payload).record.average_maxrgb[0]));
      r.largest_step = std::max(r.largest_step, std::fabs(pq - r.last_average_pq));
      r.last_average_pq = pq;
    }
    ++scenes.back().frames;
  }

  FrameRange range_;
  size_t frames_ = 0;
  size_t payloads_ = 0;  // first shown in the range
  PayloadDecoder decoder_;
  SceneCounter scene_counter_;
};

// The findings as the report lists them: a payload's finding that the
// payload before (among those with findings) had too extends that one's
// line, so a run of payloads with the same two warnings makes two lines.
class FindingLines {
 public:
  void add(const PayloadFinding& f) {
    if (f.where != last_where_) {
      ++payload_;
      last_where_ = f.where;
    }
    const bool shown = f.frame != velmora_media::kNotShown;
    const auto key = std::make_pair(f.error, f.message);
    const auto open = open_.find(key);
    if (open != open_.end() && shown && open->second.payload + 1 == payload_) {
      Json& line = lines_[open->second.line];
      if (!line["last_frame"].is_null() && line["last_frame"].get<size_t>() <= f.frame) {
        line["last_frame"] = f.frame;
        line["count"] = line["count"].get<size_t>() + 1;
        open->second.payload = payload_;
        return;
      }
    }
    open_[key] = Open{lines_.size(), payload_};
    lines_.push_back(Json{{"first_frame", shown ? Json(f.frame) : Json(nullptr)},
                          {"last_frame", shown ? Json(f.frame) : Json(nullptr)},
                          {"count", 1},
                          {"severity", f.error ? "error" : "warning"},
                          {"message", with_valid_utf8(f.message)},
                          {"where", with_valid_utf8(f.where)}});
  }
  const Json& lines() const { return lines_; }

 private:
  struct Open {
    size_t line, payload;
  };
  Json lines_ = Json::array();
  std::map<std::pair<bool, std::string>, Open> open_;
  std::string last_where_;
  size_t payload_ = 0;
};

Json scene_json(size_t index, const SceneRow& r) {
  Json j{{"scene", index}, {"first_frame", r.first_frame}, {"frames", r.frames}, {"metadata", r.has_metadata}};
  if (!r.has_metadata) return j;
  j["decode_status"] = r.status;
  j["maxscl"] = {cd_m2_of_steps(r.maxscl[0]), cd_m2_of_steps(r.maxscl[1]), cd_m2_of_steps(r.maxscl[2])};
  j["average_maxrgb"] = cd_m2_of_steps(r.average);
  j["percentile_99"] = r.p99 ? Json(cd_m2_of_steps(*r.p99)) : Json(nullptr);
  j["largest_average_step_pq_percent"] = r.largest_step;
  j["average_step_flagged"] = r.largest_step > kVisiblePqStep;
  return j;
}

// What a scene's pictures measure, beside what it carries.
Json measured_json(const LightStatistics& s, const SceneRow& r) {
  Json j{{"maxscl", {cd_m2_of_steps(s.largest(0)), cd_m2_of_steps(s.largest(1)), cd_m2_of_steps(s.largest(2))}},
         {"average_maxrgb", cd_m2_of_steps(s.average())},
         {"percentile_99", cd_m2_of_steps(s.percentile(99))}};
  if (!r.has_metadata) return j;
  const uint32_t top = std::max({r.maxscl[0], r.maxscl[1], r.maxscl[2]});
  j["above_carried_99_percent"] = r.p99 ? Json(100.0 * s.share_above(*r.p99)) : Json(nullptr);
  j["above_carried_maxscl_percent"] = 100.0 * s.share_above(top);
  const double average_gap = std::fabs(pq_percent(cd_m2_of_steps(s.average())) - pq_percent(cd_m2_of_steps(r.average)));
  const double p99_gap =
      r.p99 ? std::fabs(pq_percent(cd_m2_of_steps(s.percentile(99))) - pq_percent(cd_m2_of_steps(*r.p99))) : 0.0;
  j["differs"] = std::max(average_gap, p99_gap) > kVisiblePqStep;
  return j;
}

// The scenes whose tone curves are drawn: the brightest, the darkest and
// the longest of those whose metadata the library takes, each once.
std::vector<std::pair<size_t, std::string>> curve_scenes(const std::vector<SceneRow>& scenes) {
  std::optional<size_t> brightest, darkest, longest;
  auto top = [](const SceneRow& r) { return std::max({r.maxscl[0], r.maxscl[1], r.maxscl[2]}); };
  for (size_t i = 0; i < scenes.size(); ++i) {
    const SceneRow& r = scenes[i];
    if (!r.has_metadata || r.status != 0) continue;
    if (!brightest || top(r) > top(scenes[*brightest])) brightest = i;
    if (!darkest || r.average < scenes[*darkest].average) darkest = i;
    if (!longest || r.frames > scenes[*longest].frames) longest = i;
  }
  std::vector<std::pair<size_t, std::string>> out;
  for (const auto& [scene, why] : {std::pair{brightest, "the brightest"}, std::pair{darkest, "the darkest"},
                                   std::pair{longest, "the longest"}}) {
    if (!scene) continue;
    const size_t index = *scene;  // a structured binding no lambda may capture in C++17
    const auto same = std::find_if(out.begin(), out.end(), [index](const auto& e) { return e.first == index; });
    if (same != out.end())
      same->second += ", " + std::string(why);
    else if (out.size() < kCurveScenes)
      out.emplace_back(*scene, why);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string mastering_text(const velmora_media::MasteringDisplay& m) {
  auto xy = [](uint16_t x, uint16_t y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; };
  return "G" + xy(m.green_x, m.green_y) + "B" + xy(m.blue_x, m.blue_y) + "R" + xy(m.red_x, m.red_y) + "WP" +
         xy(m.white_x, m.white_y) + "L(" + std::to_string(m.max_luminance) + "," + std::to_string(m.min_luminance) +
         ")";
}

// Why the input's pictures cannot be shown, or empty when they can be
// read: a second reading needs a regular file of video.
std::string pictures_unread(const InputOptions& in, const velmora_media::InputInfo& info) {
  using velmora_media::InputKind;
  if (info.kind != InputKind::hevc && info.kind != InputKind::av1 && info.kind != InputKind::ivf &&
      info.kind != InputKind::container)
    return "the input holds metadata only";
  struct stat st {};
  if (in.path.empty() || in.path == "-" || stat(in.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "the input is not a regular file, and its pictures would need a second reading";
  return "";
}

struct PicturePass {
  std::vector<velmora::PictureMode> modes;
  std::vector<float> peaks;
  FrameRange range;
  bool assume_pq = false;
};

// The pictures read once, in presentation order: each scene's measured
// statistics, pooled over its frames, and its first frame's thumbnails for
// every mode and display. Throws CommandError.
void read_pictures(const std::string& path, const PicturePass& p, const std::vector<SceneRow>& scenes, Json& rows,
                   ReportImages& images, Json& static_metadata, Io& io) {
  const unsigned threads = bounded_threads(0);
  PictureSource source(path, static_cast<int>(threads));
  ProgressLine progress(io.err, io.err_is_terminal, "report: pictures", scenes.empty() ? 0 : scenes.back().first_frame + scenes.back().frames);
  Picture picture;
  size_t scene = 0, done = 0;
  LightStatistics pooled;
  auto close_scene = [&] {
    if (pooled.pixels > 0) rows[scene]["measured"] = measured_json(pooled, scenes[scene]);
    pooled = LightStatistics{};
  };
  for (size_t frame = 0; frame <= p.range.last && source.next(&picture); ++frame) {
    InterruptionWatch::check();
    if (frame == 0) {
      warn_of_assumptions(source, p.assume_pq, io);
      if (source.mastering_display())
        static_metadata["mastering_display"] = {
            {"notation", mastering_text(*source.mastering_display())},
            {"max_cd_m2", source.mastering_display()->max_luminance / 10000.0},
            {"min_cd_m2", source.mastering_display()->min_luminance / 10000.0}};
      if (source.content_light())
        static_metadata["content_light_level"] = {{"max_cll", source.content_light()->max_cll},
                                                  {"max_fall", source.content_light()->max_fall}};
    }
    if (!p.range.holds(frame)) continue;
    const size_t number = frame;
    if (scenes.empty()) break;
    while (scene + 1 < scenes.size() && scenes[scene + 1].first_frame <= number) {
      close_scene();
      ++scene;
    }
    const SceneRow& r = scenes[scene];
    // A payload the library refuses has no LUT to show the scene through.
    const bool takes = r.has_metadata && r.status == 0 && r.payload.size() <= kHostPayloadCapacity && host_accepts(r.payload);
    if (number == r.first_frame && takes) {
      const HDR10PlusParsedMetaData record = decode_payload(r.payload).record;
      // Each display's pictures side by side, one mode after the other.
      for (float peak : p.peaks)
        for (velmora::PictureMode mode : p.modes) {
          Display display;
          display.peak = peak;
          const FrameMapping mapping(r.payload, record, display_in_mode(display, mode));
          images.thumbnails[scene].push_back(thumbnail_jpeg(picture, mapping, kThumbnailWidth));
        }
    }
    pooled.add(measure_light(picture, PixelWindow{0, 0, picture.width, picture.height}, static_cast<int>(threads)));
    progress.update(++done);
  }
  close_scene();
}

int run_report(const ReportOptions& o, Io& io) {
  const FrameRange range = parse_frames(o.frames);
  const std::vector<float> peaks = parse_display_peaks(o.peaks, 0.0f, "--peaks");
  std::vector<velmora::PictureMode> modes;
  if (o.mode == "both")
    modes = {velmora::PictureMode::standard, velmora::PictureMode::enhanced};
  else
    modes = {o.mode.empty() ? library_picture_mode() : picture_mode_named(o.mode)};
  const bool json = o.format.empty() ? (o.output.size() > 5 && o.output.compare(o.output.size() - 5, 5, ".json") == 0)
                                     : o.format == "json";
  // Nothing is written before every check has passed.
  std::unique_ptr<OutputFile> file;
  if (o.output != "-") file = std::make_unique<OutputFile>(o.output);

  FindingLines findings;
  MetadataFigure figure;
  ReportSink sink(range, figure, [&findings](const PayloadFinding& f) { findings.add(f); });
  const StreamedInput read = stream_input(o.input, sink);
  const StreamedInput in = sink.in_range(read);
  const std::string name = with_valid_utf8(in.info.name);
  if (in.frames == 0) throw CommandError(in.info.name + ": no frames" + (range.whole() ? "" : " in --frames"));

  Json content;
  content["input"] = name;
  content["format"] = in.info.description;
  content["frames"] = {{"first", range.first}, {"last", range.first + in.frames - 1}, {"count", in.frames}};
  Json summary = Json::object();
  for (const auto& [key, value] : sink.summary.rows(in)) summary[key] = with_valid_utf8(value);
  content["summary"] = summary;
  const ValidationVerdict v = sink.validation.verdict(in, false);
  content["validation"] = {{"verdict", v.passes ? "pass" : "fail"},
                           {"payloads", v.payloads},
                           {"passed", v.passed},
                           {"failed", v.failed},
                           {"warnings", v.warnings},
                           {"damaged_parts_skipped", v.damage},
                           {"unused_payloads_failed", v.others_failed},
                           {"frames_without_metadata", v.without_metadata}};
  content["findings"] = findings.lines();
  Json displays = {{"peaks", Json::array()}, {"modes", Json::array()}};
  for (float peak : peaks) displays["peaks"].push_back(peak);
  for (velmora::PictureMode mode : modes) displays["modes"].push_back(mode_name(mode));
  content["displays"] = displays;

  Json rows = Json::array();
  for (size_t i = 0; i < sink.scenes.size(); ++i) rows.push_back(scene_json(i, sink.scenes[i]));
  ReportImages images;
  images.thumbnails.resize(sink.scenes.size());
  Json static_metadata = {{"mastering_display", nullptr}, {"content_light_level", nullptr}};
  std::string unread = pictures_unread(o.input, in.info);
  if (unread.empty()) {
    try {
      read_pictures(o.input.path, PicturePass{modes, peaks, range, o.assume_pq}, sink.scenes, rows, images,
                    static_metadata, io);
    } catch (const CommandError& e) {
      InterruptionWatch::check();  // Ctrl-C is no reason to go on without pictures
      unread = with_valid_utf8(e.what());
      for (Json& r : rows) r.erase("measured");
      images.thumbnails.assign(sink.scenes.size(), {});
    }
  }
  content["pictures"] = {{"shown", unread.empty()}, {"note", unread.empty() ? Json(nullptr) : Json(unread)}};
  content["static_metadata"] = static_metadata;
  for (size_t i = 0; i < rows.size(); ++i) rows[i]["thumbnails"] = images.thumbnails[i].size();

  Json curves = Json::array();
  for (const auto& [scene, why] : curve_scenes(sink.scenes)) {
    curves.push_back({{"scene", scene}, {"first_frame", sink.scenes[scene].first_frame}, {"why", why}});
    const HDR10PlusParsedMetaData record = decode_payload(sink.scenes[scene].payload).record;
    for (velmora::PictureMode mode : modes) {
      ToneCurveFigure f = tone_curve_figure(record, peaks, 0.0f, mode);
      f.title = "scene " + std::to_string(scene) + " (" + frame_label(sink.scenes[scene].first_frame) + "), " + why +
                ": tone curves, " + mode_name(mode);
      images.curves.push_back(tone_curve_chart(f, ChartFormat::svg)->finish());
    }
  }
  content["tone_curves"] = curves;
  content["scenes"] = rows;
  content["chart"] = {{"frames_per_point", figure.frames_per_point},
                      {"scene_changes_marked", figure.scene_starts.size() + 1 <= kMarkedScenes}};
  if (figure.scene_starts.size() + 1 > kMarkedScenes) figure.scene_starts.clear();
  figure.title = name + ": HDR10+ metadata, window 0";
  if (sink.figure_points.with_metadata > 0) images.metadata_chart = metadata_chart(figure, ChartFormat::svg)->finish();

  std::ostream& out = file ? file->stream() : io.out;
  if (json)
    out << content.dump(2) << "\n";
  else
    write_report_page(out, content, images);
  InterruptionWatch::check();
  if (file) file->commit();
  io.err << "velmora: report of " << counted(in.frames, "frame", "frames") << " in "
         << counted(sink.scenes.size(), "scene", "scenes") << (unread.empty() ? ", with pictures" : ", metadata only")
         << ": " << o.output << "\n";
  return 0;
}

}  // namespace

void add_report_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<ReportOptions>();
  CLI::App* sub = app.add_subcommand(
      "report", "One page (HTML, or JSON) of an input's HDR10+: summary, checks, chart, tone curves, scenes");
  add_input_options(*sub, o->input);
  o->input.reports_damage = true;  // listed on the page, as validate lists them
  sub->add_option("-o,--output", o->output, "The page: NAME.html (or NAME.json; - for standard output)")->required();
  sub->add_option("--peaks", o->peaks, "Display peaks, cd/m2, comma-separated, for the curves and thumbnails")
      ->default_val("100,400,1000");
  sub->add_option("--mode", o->mode, "standard, enhanced or both (default: what vendor.display.hdrmode says)")
      ->check(CLI::IsMember({"standard", "enhanced", "both"}));
  sub->add_option("--frames", o->frames, "A-B: only these frames (from 0; the page keeps their numbers, the chart counts from A)");
  sub->add_option("--format", o->format, "html or json (default: json for a .json output, else html)")
      ->check(CLI::IsMember({"html", "json"}));
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->callback([o, &io, &result] { result.status = run_report(*o, io); });
}

}  // namespace velmora_cli
