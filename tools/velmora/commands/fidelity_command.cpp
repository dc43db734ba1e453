// `velmora fidelity`: how far the display's picture departs from the
// source, over every pixel of every frame (or one): hue shifts where the
// source is above the display's peak or outside Display P3, saturation
// kept, the share of pixels at the peak and how far the picture reaches
// toward it, the highlights' gradation and local contrast, the shadows'
// level and the mean luminance's steadiness within scenes; beside another
// renderer's picture of the frame when given one.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/subcommands.h"
#include "host/input_options.h"
#include "pipeline/trusted_statistics.h"
#include "render/delta_e_itp.h"
#include "render/fidelity.h"
#include "render/hdr10_static_record.h"
#include "render/local_contrast.h"
#include "render/picture_input.h"
#include "render/reference_picture.h"
#include "render/tmqi.h"
#include "support/command.h"
#include "support/interruption.h"
#include "support/number_text.h"
#include "support/parallel_jobs.h"
#include "support/read_inputs.h"
#include "velmora/luminance_units.h"

#include <nlohmann/json.hpp>

namespace velmora_cli {

namespace {

// The command line's wishes: add_fidelity_command binds the fields to options, and run_fidelity
// reads them once parsing is over. An empty string means the option was not given.
struct FidelityOptions {
  Display display;
  std::string input;
  std::string metadata;  // empty: the input's own
  std::string against;   // empty: no second picture
  std::string reference;  // empty: no other renderer's picture
  std::string format = "text";
  // Unset: every frame is measured. It is also what --reference requires, since that picture
  // belongs to one frame.
  std::optional<size_t> frame;
  bool exact = false;
  bool compare_modes = false;
  bool assume_pq = false;
  unsigned threads = 0;
};

// Rows in one parallel job. 1080 rows make (1080 + 31) / 32 = 34 bands, the last of 24 rows. The
// bands do not depend on the number of threads, so neither does the order in which their sums are
// added up.
constexpr int kBandRows = 32;

// The figures of one picture: a mode's, or the reference's.
struct ModeColumn {
  // The unique_ptr members make a column move-only, hence the std::move wherever one is added to
  // the vector.
  std::string name;
  Display display;
  std::unique_ptr<FrameMappings> mappings;  // null for the reference
  std::unique_ptr<FrameMappings> against;   // --against-metadata
  FidelityFigures figures;
  // A sum over pixels and frames; print_fidelity divides it by figures.pixels, so both must cover
  // the same pixels.
  double difference_sum = 0.0;  // ΔE_ITP against the other picture
  ContrastSum highlight_contrast;
  // Summed over the measured frames.
  TmqiFigures tmqi;
  // Per measured frame, the mean luminance (cd/m2).
  std::vector<double> mean_luminance;
};

// The source's own figures over the frames, for the columns to be read
// against.
struct SourceFigures {
  // The second is the same measure with the source's luminance limited to the display's peak: what
  // would be left if the highlights were simply cut off.
  ContrastSum highlight_contrast, clipped_contrast;
  std::vector<double> mean_luminance;
  // Parallel to mean_luminance, and to each column's own: entry k of them all is the k-th measured
  // frame. A skipped frame must add to none of them.
  std::vector<size_t> frame, scene;
};

// Highlights for local contrast: source luminance above half the peak.
constexpr double kContrastShare = 0.5;
// The peak counts as used where at least this share of the source exceeds
// it, and is then reached where this percentile of the largest component
// is.
constexpr double kPeakUsedShare = 0.01;
constexpr double kPeakUsedPercentile = 99.9;

// The mean luminance's change from one measured frame to the next within a
// scene, in stops, for every such pair.
std::vector<double> changes_within_scenes(const std::vector<double>& mean, const SourceFigures& s) {
  // A pair counts only if its two frames are neighbours in the film and share a scene, so neither
  // a cut nor an unmeasured frame in between passes for a change. Means of zero are left out
  // because log2 needs a positive ratio. From 100 to 200 cd/m2 is a change of +1 stop.
  std::vector<double> changes;
  for (size_t k = 1; k < mean.size(); ++k)
    if (s.scene[k] == s.scene[k - 1] && s.frame[k] == s.frame[k - 1] + 1 && mean[k] > 0 && mean[k - 1] > 0)
      changes.push_back(std::log2(mean[k] / mean[k - 1]));
  return changes;
}

// The largest difference between a picture's changes and the source's.
double largest_change_difference(const ModeColumn& c, const SourceFigures& s) {
  // If the source rises by 0.5 stops where the picture rises by 0.2, that pair gives 0.3. The sign
  // is dropped, so too much and too little change count alike. With a single measured frame there
  // are no pairs and the result is 0.
  const std::vector<double> a = changes_within_scenes(c.mean_luminance, s), b = changes_within_scenes(s.mean_luminance, s);
  double worst = 0.0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) worst = std::max(worst, std::fabs(a[k] - b[k]));
  return worst;
}

std::string figure(double v, int decimals) { return fixed_text(v, decimals); }

// One row of the table: its text cells and, for --format json, its values
// under `key` (null where the figure has no pixels).
struct Row {
  std::string label, key;
  // One cell and one value per column, in the columns' order: the text output prints the cells in
  // sequence and the JSON output takes values[m] for column m.
  std::vector<std::string> cells;
  std::vector<nlohmann::json> values;
};

using Json = nlohmann::json;

// The widths are minimums: a name over 48 bytes pushes its cells to the right. snprintf bounds
// what is written, so a name is cut at 95 bytes and a cell at 47.
void print_row(std::ostream& out, const std::string& name, const std::vector<std::string>& cells) {
  char head[96];
  std::snprintf(head, sizeof head, "%-48s", name.c_str());
  out << head;
  for (const std::string& c : cells) {
    char cell[48];
    std::snprintf(cell, sizeof cell, " %18s", c.c_str());
    out << cell;
  }
  out << "\n";
}

// Collects the rows once for both output formats. Each adding method calls its getter once per
// column and appends one row, so the order of the calls is the order of the printed table. The
// columns are held by reference and must outlive the table; the keys must differ, as they become
// the members of one JSON object.
class Table {
 public:
  explicit Table(const std::vector<ModeColumn>& columns) : columns_(columns) {}
  // A count.
  template <typename Get>
  void count(const std::string& label, const std::string& key, Get get) {
    Row r{label, key, {}, {}};
    for (const ModeColumn& c : columns_) {
      const uint64_t v = get(c);
      r.cells.push_back(std::to_string(v));
      r.values.emplace_back(v);
    }
    rows_.push_back(std::move(r));
  }
  // A figure of `decimals`, or "-" where `get` gives NaN.
  template <typename Get>
  void value(const std::string& label, const std::string& key, int decimals, Get get) {
    Row r{label, key, {}, {}};
    for (const ModeColumn& c : columns_) {
      const double v = get(c);
      // NaN is the one sign for "no figure": a dash in the text, null in JSON. Zero stays a real
      // value.
      r.cells.push_back(std::isnan(v) ? "-" : figure(v, decimals));
      r.values.push_back(std::isnan(v) ? Json() : Json(v));
    }
    rows_.push_back(std::move(r));
  }
  // The median and 95th percentile of a histogram.
  template <typename Get>
  void median_p95(const std::string& label, const std::string& key, int decimals, Get get) {
    Row r{label, key, {}, {}};
    for (const ModeColumn& c : columns_) {
      const StepHistogram& h = get(c);
      // Checked before the percentiles are taken, as an empty histogram has no median to show.
      if (h.count() == 0) {
        r.cells.push_back("-");
        r.values.push_back(Json());
        continue;
      }
      const double m = h.percentile(50), p = h.percentile(95);
      r.cells.push_back(figure(m, decimals) + " / " + figure(p, decimals));
      r.values.push_back(Json{{"median", m}, {"p95", p}});
    }
    rows_.push_back(std::move(r));
  }
  const std::vector<Row>& rows() const { return rows_; }

 private:
  const std::vector<ModeColumn>& columns_;
  std::vector<Row> rows_;
};

// An empty whole gives 0 rather than a division by zero, so a share is never NaN.
double share_percent(uint64_t part, uint64_t whole) {
  return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}
// The value is an ordinary argument and so is computed even when `have` is false; only its result
// is dropped. An expression passed here must therefore be computable without pixels too.
double nan_unless(bool have, double v) { return have ? v : std::nan(""); }

// Fills one table and writes it as JSON or as text, so the two formats cannot disagree on a
// figure. At least one column is needed, as the pixel count in the heading is taken from the
// first.
void print_fidelity(const FidelityOptions& o, const std::string& name, size_t frames, double highlight_from,
                    const std::vector<ModeColumn>& columns, const SourceFigures& source, std::ostream& out) {
  const FidelityFigures& any = columns.front().figures;
  const double peak = o.display.peak;
  Table t(columns);
  t.count("hue shift above the peak: pixels", "hue_above_peak_pixels",
          [](const ModeColumn& c) { return c.figures.hue_above_peak.count(); });
  // The spelled-out return type matters: without it the lambda would return the histogram by value
  // and copy it for each column.
  t.median_p95("  median / p95 (degrees)", "hue_above_peak", 1,
               [](const ModeColumn& c) -> const StepHistogram& { return c.figures.hue_above_peak; });
  t.count("hue shift outside Display P3: pixels", "hue_outside_p3_pixels",
          [](const ModeColumn& c) { return c.figures.hue_outside_p3.count(); });
  t.median_p95("  median / p95 (degrees)", "hue_outside_p3", 1,
               [](const ModeColumn& c) -> const StepHistogram& { return c.figures.hue_outside_p3; });
  t.count("saturation kept where it fits: pixels", "saturation_fits_pixels",
          [](const ModeColumn& c) { return c.figures.saturation_fits.count(); });
  t.value("  median picture / source C*/L*", "saturation_fits", 3, [](const ModeColumn& c) {
    return nan_unless(c.figures.saturation_fits.count() != 0, c.figures.saturation_fits.percentile(50));
  });
  t.count("saturation kept, bright and saturated: pixels", "saturation_bright_pixels",
          [](const ModeColumn& c) { return c.figures.saturation_bright.count(); });
  t.value("  median picture / source C*/L*", "saturation_bright", 3, [](const ModeColumn& c) {
    return nan_unless(c.figures.saturation_bright.count() != 0, c.figures.saturation_bright.percentile(50));
  });
  t.value("at the display's peak (%)", "at_peak_percent", 2,
          [](const ModeColumn& c) { return share_percent(c.figures.at_peak, c.figures.pixels); });
  t.value("source above the peak, largest component (%)", "source_above_peak_percent", 2,
          [](const ModeColumn& c) { return share_percent(c.figures.source_above_peak, c.figures.pixels); });
  t.value("  p99.9 of the largest component / peak", "peak_used", 3, [](const ModeColumn& c) {
    const FidelityFigures& f = c.figures;
    // The share is in percent and the constant a fraction, hence the factor 100. With 20000 of
    // 2073600 pixels above the peak the share is 0.96 %, below 1 %, and the cell is a dash: a
    // source that hardly goes past the peak gives the picture no reason to reach it.
    return nan_unless(share_percent(f.source_above_peak, f.pixels) >= 100 * kPeakUsedShare,
                      f.largest_component.percentile(kPeakUsedPercentile));
  });
  t.count("highlights above " + number_text(static_cast<float>(highlight_from)) + " cd/m2: pixels",
          "highlight_pixels", [](const ModeColumn& c) { return c.figures.highlight_source.count(); });
  // Percentiles rather than the extremes keep a few stray pixels from setting the spread. A
  // picture spread well below the source's means that highlight gradation was flattened.
  const auto spread = [](const StepHistogram& h) {
    return nan_unless(h.count() != 0, h.percentile(95) - h.percentile(5));
  };
  t.value("  source spread, p5 to p95 (PQ codes)", "highlight_source_spread", 1,
          [&](const ModeColumn& c) { return spread(c.figures.highlight_source); });
  t.value("  picture spread, p5 to p95 (PQ codes)", "highlight_picture_spread", 1,
          [&](const ModeColumn& c) { return spread(c.figures.highlight_picture); });
  t.count("local contrast above " + number_text(static_cast<float>(kContrastShare * peak)) + " cd/m2: pixels",
          "local_contrast_pixels", [](const ModeColumn& c) { return c.highlight_contrast.count; });
  t.value("  mean |Laplacian of log10 luminance|", "local_contrast", 4, [](const ModeColumn& c) {
    return nan_unless(c.highlight_contrast.count != 0, c.highlight_contrast.mean());
  });
  t.count("shadows below " + number_text(static_cast<float>(kShadowShare * peak)) + " cd/m2: pixels",
          "shadow_pixels", [](const ModeColumn& c) { return c.figures.shadow_ratio.count(); });
  t.value("  median picture / source luminance", "shadow_ratio", 3, [](const ModeColumn& c) {
    return nan_unless(c.figures.shadow_ratio.count() != 0, c.figures.shadow_ratio.percentile(50));
  });
  // The TMQI fields are sums over frames, and mean_luminance gains one entry per measured frame,
  // so its size is the divisor.
  const auto frame_mean = [](const ModeColumn& c, double sum) {
    return c.mean_luminance.empty() ? std::nan("") : sum / static_cast<double>(c.mean_luminance.size());
  };
  t.value("TMQI", "tmqi", 4, [&](const ModeColumn& c) { return frame_mean(c, c.tmqi.quality); });
  t.value("  structural fidelity", "tmqi_structure", 4, [&](const ModeColumn& c) { return frame_mean(c, c.tmqi.structure); });
  t.value("  naturalness", "tmqi_naturalness", 4, [&](const ModeColumn& c) { return frame_mean(c, c.tmqi.naturalness); });
  t.value("mean luminance's change within scenes, largest", "mean_change_difference", 3,
          [&](const ModeColumn& c) { return largest_change_difference(c, source); });
  // The row exists only when a second metadata file was given. The reference column has no
  // mappings and is never compared with it, so it shows a dash instead of a false 0.
  if (!o.against.empty())
    t.value("mean ΔE_ITP against " + o.against, "delta_e_itp_against", 3, [](const ModeColumn& c) {
      return nan_unless(c.mappings != nullptr && c.figures.pixels != 0,
                        c.difference_sum / static_cast<double>(c.figures.pixels));
    });

  // Says which path made the picture; a grid size of 33, for instance, reads "33^3 LUT".
  const std::string mapped = o.exact ? "per-point steps" : std::to_string(o.display.grid_size) + "^3 LUT";
  if (o.format == "json") {
    Json j{{"input", name},      {"frames", frames},           {"pixels", any.pixels},
           {"display_peak", peak}, {"display_black", o.display.black}, {"mapping", mapped}};
    Json cols = Json::array();
    for (size_t m = 0; m < columns.size(); ++m) {
      Json figures = Json::object();
      // Row keys and column index meet here: each row gives its value for column m. "frames" is
      // added to the same object below, so no row may use that key.
      for (const Row& r : t.rows()) figures[r.key] = r.values[m];
      Json per_frame = Json::array();
      for (size_t k = 0; k < columns[m].mean_luminance.size(); ++k)
        per_frame.push_back({{"frame", source.frame[k]}, {"scene", source.scene[k]},
                             {"mean_luminance", columns[m].mean_luminance[k]}});
      figures["frames"] = per_frame;
      cols.push_back({{"name", columns[m].name}, {"figures", figures}});
    }
    j["columns"] = cols;
    Json per_frame = Json::array();
    for (size_t k = 0; k < source.mean_luminance.size(); ++k)
      per_frame.push_back(
          {{"frame", source.frame[k]}, {"scene", source.scene[k]}, {"mean_luminance", source.mean_luminance[k]}});
    j["source"] = {{"local_contrast", source.highlight_contrast.mean()},
                   {"local_contrast_clipped", source.clipped_contrast.mean()},
                   {"frames", per_frame}};
    out << j.dump(2) << "\n";
    return;
  }
  out << name << ": " << frames << (frames == 1 ? " frame" : " frames") << ", " << any.pixels << " pixels, display "
      << number_text(o.display.peak) << " cd/m2 (black " << number_text(o.display.black) << "), " << mapped << "\n";
  std::vector<std::string> heads;
  for (const ModeColumn& c : columns) heads.push_back(c.name);
  print_row(out, "", heads);
  for (const Row& r : t.rows()) print_row(out, r.label, r.cells);
  out << "source's local contrast above " << number_text(static_cast<float>(kContrastShare * peak))
      << " cd/m2: " << figure(source.highlight_contrast.mean(), 4) << " (clipped at the peak "
      << figure(source.clipped_contrast.mean(), 4) << ")\n";
  out << "(hue shifts and saturation where the source's ICtCp chroma is above "
      << number_text(static_cast<float>(kHueChromaFloor)) << " and its luminance "
      << number_text(static_cast<float>(kHueLuminanceFloor)) << " cd/m2 or more; PQ codes of 10 bits; "
      << "the peak counts as used where " << number_text(static_cast<float>(100 * kPeakUsedShare))
      << " % of the source exceeds it; mean luminance in stops against the source's)\n";
}

// Checks the options, opens the video and its metadata, sets up the columns, then measures frame
// by frame and prints once at the end. Errors leave as exceptions: UsageError for options that
// make no sense together, CommandError for input that cannot be measured.
int run_fidelity(const FidelityOptions& o, Io& io) {
  check_display(o.display);
  if (o.format != "text" && o.format != "json") throw UsageError("--format " + o.format + ": the formats are text and json");
  if (!o.reference.empty() && !o.frame) throw UsageError("--reference is one frame's picture: give --frame");
  const unsigned threads = bounded_threads(o.threads);
  check_picture_input(o.input);
  PictureSource source(o.input, static_cast<int>(threads));
  // The first picture is read ahead of the loop, so that the source has been asked for one before
  // warn_of_assumptions looks at it. `pending` hands it to the loop as frame 0; without that,
  // every later picture would be paired with the wrong metadata.
  auto pending = std::make_unique<Picture>();
  bool more = source.next(pending.get());
  warn_of_assumptions(source, o.assume_pq, io);
  const DecodedInput metadata = display_metadata(o.metadata.empty() ? o.input : o.metadata, io);
  std::optional<DecodedInput> against;
  if (!o.against.empty()) against.emplace(picture_metadata(o.against));
  const size_t frames = metadata.input.timeline.frames.size();
  // The frame count comes from the metadata, so a frame number beyond it is refused before the
  // loop decodes up to it.
  if (o.frame && *o.frame >= frames)
    throw CommandError(o.input + ": no " + frame_label(*o.frame) + " (" + std::to_string(frames) + " frames)");

  std::vector<ModeColumn> columns;
  const std::vector<velmora::PictureMode> modes =
      o.compare_modes ? std::vector<velmora::PictureMode>(std::begin(velmora::kPictureModes), std::end(velmora::kPictureModes))
                      : std::vector<velmora::PictureMode>{o.display.mode};
  // Every mode gets its own mappings, built from the same metadata for its own variant of the
  // display, so the columns differ by the mode alone.
  for (velmora::PictureMode mode : modes) {
    ModeColumn c;
    c.display = display_in_mode(o.display, mode);
    c.name = std::string(velmora::picture_mode_name(c.display.mode)) + " (" +
             velmora::grid_design_name(c.display.grid_design) + ")";
    c.mappings = std::make_unique<FrameMappings>(metadata, c.display);
    if (against) c.against = std::make_unique<FrameMappings>(*against, c.display);
    columns.push_back(std::move(c));
  }
  // Added last and without mappings. The first column is thus always a mode, which the loop relies
  // on for its statistics, and a null mapping is what marks the reference there.
  if (!o.reference.empty()) {
    ModeColumn c;
    c.name = "reference";
    c.display = o.display;
    columns.push_back(std::move(c));
  }

  const Mapping mapping = o.exact ? Mapping::exact : Mapping::lut;
  // Highlights are taken above the larger of the display's peak and the
  // scene peak as the statistics, set aside where contradictory, give it:
  // the same pixels in every mode.
  double highlight_from = o.display.peak;
  // `decoded` counts the pictures read, `measured` those that entered the figures; skipped frames
  // make the two differ.
  size_t measured = 0, decoded = 0;
  SourceFigures whole;
  Picture picture;
  // `frame` advances on skipped pictures too, since it is the index into the metadata as well as
  // the picture's number.
  for (size_t frame = 0; more; ++frame) {
    if (pending) {
      picture = std::move(*pending);
      pending.reset();
    } else if (!(more = source.next(&picture))) {
      break;
    }
    ++decoded;
    // Pictures come in sequence, so those before the wanted one are still read and passed over;
    // the first one after it ends the loop.
    if (o.frame && frame != *o.frame) {
      if (frame > *o.frame) break;
      continue;
    }
    InterruptionWatch::check();
    // The shared pointers hold the mappings for as long as the worker threads use them in this
    // iteration.
    std::vector<std::shared_ptr<const FrameMapping>> maps, others;
    for (ModeColumn& c : columns) {
      maps.push_back(c.mappings ? c.mappings->of_frame(frame) : nullptr);
      others.push_back(c.against ? c.against->of_frame(frame) : nullptr);
    }
    // The first column speaks for all modes, as they share one metadata input. Skipping here,
    // before anything is accumulated, keeps the per-frame lists parallel.
    if (!maps.front() || (against && !others.front())) continue;
    const velmora::TrustedStatistics& statistics = maps.front()->statistics;
    const double scene_peak = velmora::normalised_to_cd_m2(velmora::maxscl_to_normalised(statistics.scene_peak));
    // On a 600 cd/m2 display, a scene peak of 1000 puts the highlights above 1000, and one of 300
    // leaves them above 600.
    FidelityThresholds t{o.display.peak, std::max<double>(o.display.peak, scene_peak)};
    highlight_from = t.highlight_from;
    const int height = picture.height, width = picture.width;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> reference;
    // Read inside the loop but only once, since a reference requires --frame and so a single
    // measured frame.
    if (!o.reference.empty()) reference = read_reference_picture(o.reference, width, height);
    const size_t bands = static_cast<size_t>((height + kBandRows - 1) / kBandRows);
    // Filled again in each column's pass. The columns run one after another, so two passes never
    // write it at once, and it is complete after the first.
    std::vector<float> source_y(pixels);
    // Kept for all columns until the end of the frame, because TMQI needs whole pictures and runs
    // after the band jobs.
    std::vector<std::vector<float>> pictures_y(columns.size(), std::vector<float>(pixels));
    for (size_t m = 0; m < columns.size(); ++m) {
      std::vector<float>& picture_y = pictures_y[m];
      // One slot per band: a job writes only its own figures, its own difference and its own rows
      // of the luminance planes, so no lock is needed.
      std::vector<FidelityFigures> parts(bands);
      std::vector<double> differences(bands, 0.0);
      run_parallel(bands, threads, [&](size_t b) {
        std::vector<float> codes(3 * static_cast<size_t>(width)), light, other;
        for (int y = static_cast<int>(b) * kBandRows; y < std::min(height, static_cast<int>(b + 1) * kBandRows); ++y) {
          picture_codes(picture, y, 0, width, codes.data());
          const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
          if (maps[m]) {
            // map_codes works in place, so it gets a copy; the source's codes are needed again for
            // the figures and for the second mapping.
            light = codes;
            map_codes(*maps[m], mapping, light.data(), static_cast<size_t>(width));
          } else {
            // The reference's light, on the display's scale.
            light.assign(reference.begin() + static_cast<std::ptrdiff_t>(3 * row),
                         reference.begin() + static_cast<std::ptrdiff_t>(3 * (row + static_cast<size_t>(width))));
            // From cd/m2 to the scale of the mapped light, where 1 is the display's peak: 300 on a
            // 600 cd/m2 display becomes 0.5.
            for (float& v : light) v = static_cast<float>(v / o.display.peak);
          }
          for (int x = 0; x < width; ++x) {
            // The call adds the pixel to the band's figures and also returns both luminances,
            // which are stored for the measures that need neighbouring pixels or the whole
            // picture.
            const FidelityFigures::Luminances l =
                parts[b].add(t, &codes[3 * static_cast<size_t>(x)], &light[3 * static_cast<size_t>(x)]);
            source_y[row + static_cast<size_t>(x)] = static_cast<float>(l.source);
            picture_y[row + static_cast<size_t>(x)] = static_cast<float>(l.picture);
          }
          if (!others[m]) continue;
          other = codes;
          map_codes(*others[m], mapping, other.data(), static_cast<size_t>(width));
          for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            // Back to cd/m2, as ICtCp rests on the PQ curve, which is defined for absolute
            // luminance.
            const float a[3] = {light[3 * x] * o.display.peak, light[3 * x + 1] * o.display.peak,
                                light[3 * x + 2] * o.display.peak};
            const float c[3] = {other[3 * x] * o.display.peak, other[3 * x + 1] * o.display.peak,
                                other[3 * x + 2] * o.display.peak};
            differences[b] += delta_e_itp(ictcp_of_p3(a), ictcp_of_p3(c));
          }
        }
      });
      ModeColumn& c = columns[m];
      // Merged after the jobs are done and in band order, which keeps the floating-point sum the
      // same for any number of threads.
      for (size_t b = 0; b < bands; ++b) {
        c.figures.merge(parts[b]);
        c.difference_sum += differences[b];
      }
      const double contrast_from = kContrastShare * o.display.peak;
      // The source's luminance chooses the pixels, not the picture's, so a mode that darkens
      // highlights does not thereby escape the measure.
      c.highlight_contrast.merge(highlight_local_contrast(picture_y, source_y, width, height, contrast_from));
      // Summed in double: over millions of pixels a float sum would grow so large that small
      // values were rounded away.
      double sum = 0.0;
      for (float v : picture_y) sum += v;
      c.mean_luminance.push_back(sum / static_cast<double>(pixels));
      // The source's figures are taken with the first column only; doing it for each would enter
      // every frame several times and break the parallel lists.
      if (m == 0) {
        whole.highlight_contrast.merge(highlight_local_contrast(source_y, source_y, width, height, contrast_from));
        whole.clipped_contrast.merge(
            highlight_local_contrast(source_y, source_y, width, height, contrast_from, o.display.peak));
        double source_sum = 0.0;
        for (float v : source_y) source_sum += v;
        whole.mean_luminance.push_back(source_sum / static_cast<double>(pixels));
        whole.frame.push_back(frame);
        whole.scene.push_back(metadata.scene_of_frame[frame]);
      }
    }
    // TMQI over whole pictures, a column on each thread.
    std::vector<TmqiFigures> quality(columns.size());
    // Each job writes its own element of `quality`; the sums over frames are made afterwards on
    // this thread.
    run_parallel(columns.size(), threads,
                 [&](size_t m) { quality[m] = tmqi(source_y, pictures_y[m], width, height, o.display.peak); });
    for (size_t m = 0; m < columns.size(); ++m) {
      columns[m].tmqi.quality += quality[m].quality;
      columns[m].tmqi.structure += quality[m].structure;
      columns[m].tmqi.naturalness += quality[m].naturalness;
    }
    ++measured;
  }
  // Reached when no picture was decoded, when the wanted frame was not among them, or when no
  // frame had a mapping. Past this point every average has at least one frame behind it.
  if (measured == 0) throw CommandError(o.input + ": no frame with metadata was measured");
  // Only a warning, as the figures hold for the frames that were measured. With --frame the loop
  // stops early on purpose, so the comparison would mean nothing.
  if (!o.frame && decoded < frames)
    io.err << "velmora: warning: " << o.input << ": " << decoded << " pictures decoded for " << frames
           << " frames of metadata\n";
  print_fidelity(o, o.input, measured, highlight_from, columns, whole, io.out);
  return 0;
}

}  // namespace

// The callback runs during parsing, after this function has returned. It holds the options through
// the shared pointer, but `io` and `result` by reference, so those two must outlive the parse.
void add_fidelity_command(CLI::App& app, Io& io, CommandResult& result) {
  auto o = std::make_shared<FidelityOptions>();
  CLI::App* sub = app.add_subcommand(
      "fidelity", "How far the display's picture departs from the source: hue shifts, clipping, highlights, shadows");
  sub->add_option("input", o->input, "HEVC or AV1 video with pictures (Annex B, IVF, Matroska, MP4)")
      ->required()
      ->each(note_input_file);
  add_display_options(*sub, o->display);
  sub->add_option("--metadata", o->metadata,
                  "Take frame N's metadata from entry N of this file (JSON, payloads, or a video) instead of the input")
      ->each(note_input_file);
  sub->add_option("--against-metadata", o->against,
                  "Also the mean ΔE_ITP between the picture and the one this file's metadata makes")
      ->each(note_input_file);
  sub->add_option("--frame", o->frame, "Only this frame (presentation order, from 0)")->check(frame_number());
  sub->add_flag("--exact", o->exact, "Every pixel through the library's per-point steps instead of the LUT");
  sub->add_option("--reference", o->reference,
                  "Also the figures of another renderer's picture of the frame (PNG, PQ-coded Display P3; with --frame)")
      ->each(note_input_file);
  sub->add_option("--format", o->format, "text (a table) or json")->default_val("text");
  // --mode must already be registered, which add_display_options did above, because get_option
  // throws for an unknown name. The two exclude each other since this flag sets the mode of every
  // column itself.
  sub->add_flag("--compare-modes", o->compare_modes, "Both picture modes side by side")
      ->excludes(sub->get_option("--mode"));
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->add_option("--threads", o->threads, "Threads (0: one per core; at most one per core)")->default_val(0);
  sub->callback([o, &io, &result] { result.status = run_fidelity(*o, io); });
}

}  // namespace velmora_cli
