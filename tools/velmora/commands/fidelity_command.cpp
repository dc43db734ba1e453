// `velmora fidelity`: how far the display's picture departs from the
// source, over every pixel of every frame (or one): hue shifts where the
// source is above the display's peak or outside Display P3, the share of
// pixels at the peak, the highlights' gradation and the shadows' level.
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
#include "render/picture_input.h"
#include "render/hdr10_static_record.h"
#include "support/command.h"
#include "support/interruption.h"
#include "support/number_text.h"
#include "support/parallel_jobs.h"
#include "support/read_inputs.h"
#include "velmora/luminance_units.h"

namespace velmora_cli {

namespace {

struct FidelityOptions {
  Display display;
  std::string input;
  std::string metadata;  // empty: the input's own
  std::string against;   // empty: no second picture
  std::optional<size_t> frame;
  bool exact = false;
  bool compare_modes = false;
  bool assume_pq = false;
  unsigned threads = 0;
};

constexpr int kBandRows = 32;

struct ModeColumn {
  Display display;
  std::unique_ptr<FrameMappings> mappings;
  std::unique_ptr<FrameMappings> against;  // --against-metadata
  FidelityFigures figures;
  double difference_sum = 0.0;  // ΔE_ITP against the other picture
};

std::string figure(double v, int decimals) { return fixed_text(v, decimals); }

void print_row(std::ostream& out, const std::string& name, const std::vector<std::string>& cells) {
  char head[96];
  std::snprintf(head, sizeof head, "%-44s", name.c_str());
  out << head;
  for (const std::string& c : cells) {
    char cell[48];
    std::snprintf(cell, sizeof cell, " %18s", c.c_str());
    out << cell;
  }
  out << "\n";
}

template <typename Cell>
std::vector<std::string> cells_of(const std::vector<ModeColumn>& columns, Cell cell) {
  std::vector<std::string> cells;
  for (const ModeColumn& c : columns) cells.push_back(cell(c.figures));
  return cells;
}

std::string median_p95(const StepHistogram& h) {
  if (h.count() == 0) return "-";
  return figure(h.percentile(50), 1) + " / " + figure(h.percentile(95), 1);
}

std::string spread(const StepHistogram& h) {
  if (h.count() == 0) return "-";
  return figure(h.percentile(95) - h.percentile(5), 1);
}

void print_fidelity(const FidelityOptions& o, const std::string& name, size_t frames, double highlight_from,
                    const std::vector<ModeColumn>& columns, std::ostream& out) {
  const FidelityFigures& any = columns.front().figures;
  out << name << ": " << frames << (frames == 1 ? " frame" : " frames") << ", " << any.pixels << " pixels, display "
      << number_text(o.display.peak) << " cd/m2 (black " << number_text(o.display.black) << "), "
      << (o.exact ? "per-point steps" : std::to_string(o.display.grid_size) + "^3 LUT") << "\n";
  std::vector<std::string> heads;
  for (const ModeColumn& c : columns)
    heads.push_back(std::string(velmora::picture_mode_name(c.display.mode)) + " (" +
                    velmora::grid_design_name(c.display.grid_design) + ")");
  print_row(out, "", heads);
  print_row(out, "hue shift above the peak: pixels", cells_of(columns, [](const FidelityFigures& f) {
              return std::to_string(f.hue_above_peak.count());
            }));
  print_row(out, "  median / p95 (degrees)",
            cells_of(columns, [](const FidelityFigures& f) { return median_p95(f.hue_above_peak); }));
  print_row(out, "hue shift outside Display P3: pixels", cells_of(columns, [](const FidelityFigures& f) {
              return std::to_string(f.hue_outside_p3.count());
            }));
  print_row(out, "  median / p95 (degrees)",
            cells_of(columns, [](const FidelityFigures& f) { return median_p95(f.hue_outside_p3); }));
  print_row(out, "at the display's peak (%)", cells_of(columns, [](const FidelityFigures& f) {
              return figure(f.pixels ? 100.0 * static_cast<double>(f.at_peak) / static_cast<double>(f.pixels) : 0.0, 2);
            }));
  print_row(out, "highlights above " + number_text(static_cast<float>(highlight_from)) + " cd/m2: pixels",
            cells_of(columns, [](const FidelityFigures& f) { return std::to_string(f.highlight_source.count()); }));
  print_row(out, "  source spread, p5 to p95 (PQ codes)",
            cells_of(columns, [](const FidelityFigures& f) { return spread(f.highlight_source); }));
  print_row(out, "  picture spread, p5 to p95 (PQ codes)",
            cells_of(columns, [](const FidelityFigures& f) { return spread(f.highlight_picture); }));
  print_row(out, "shadows below " + number_text(static_cast<float>(kShadowShare * o.display.peak)) + " cd/m2: pixels",
            cells_of(columns, [](const FidelityFigures& f) { return std::to_string(f.shadow_ratio.count()); }));
  print_row(out, "  median picture / source luminance", cells_of(columns, [](const FidelityFigures& f) {
              return f.shadow_ratio.count() ? figure(f.shadow_ratio.percentile(50), 3) : std::string("-");
            }));
  if (!o.against.empty())
    print_row(out, "mean ΔE_ITP against " + o.against, [&] {
      std::vector<std::string> cells;
      for (const ModeColumn& c : columns)
        cells.push_back(figure(c.figures.pixels ? c.difference_sum / static_cast<double>(c.figures.pixels) : 0.0, 3));
      return cells;
    }());
  out << "(hue shifts where the source's ICtCp chroma is above " << number_text(static_cast<float>(kHueChromaFloor))
      << "; PQ codes of 10 bits)\n";
}

int run_fidelity(const FidelityOptions& o, Io& io) {
  check_display(o.display);
  const unsigned threads = bounded_threads(o.threads);
  check_picture_input(o.input);
  PictureSource source(o.input, static_cast<int>(threads));
  auto pending = std::make_unique<Picture>();
  bool more = source.next(pending.get());
  warn_of_assumptions(source, o.assume_pq, io);
  const DecodedInput metadata = display_metadata(o.metadata.empty() ? o.input : o.metadata, io);
  std::optional<DecodedInput> against;
  if (!o.against.empty()) against.emplace(picture_metadata(o.against));
  const size_t frames = metadata.input.timeline.frames.size();
  if (o.frame && *o.frame >= frames)
    throw CommandError(o.input + ": no " + frame_label(*o.frame) + " (" + std::to_string(frames) + " frames)");

  std::vector<ModeColumn> columns;
  const std::vector<velmora::PictureMode> modes =
      o.compare_modes ? std::vector<velmora::PictureMode>(std::begin(velmora::kPictureModes), std::end(velmora::kPictureModes))
                      : std::vector<velmora::PictureMode>{o.display.mode};
  for (velmora::PictureMode mode : modes) {
    ModeColumn c;
    c.display = display_in_mode(o.display, mode);
    c.mappings = std::make_unique<FrameMappings>(metadata, c.display);
    if (against) c.against = std::make_unique<FrameMappings>(*against, c.display);
    columns.push_back(std::move(c));
  }

  const Mapping mapping = o.exact ? Mapping::exact : Mapping::lut;
  // Highlights are taken above the larger of the display's peak and the
  // scene peak as the statistics, set aside where contradictory, give it:
  // the same pixels in every mode.
  double highlight_from = o.display.peak;
  size_t measured = 0, decoded = 0;
  Picture picture;
  for (size_t frame = 0; more; ++frame) {
    if (pending) {
      picture = std::move(*pending);
      pending.reset();
    } else if (!(more = source.next(&picture))) {
      break;
    }
    ++decoded;
    if (o.frame && frame != *o.frame) {
      if (frame > *o.frame) break;
      continue;
    }
    InterruptionWatch::check();
    std::vector<std::shared_ptr<const FrameMapping>> maps, others;
    for (ModeColumn& c : columns) {
      maps.push_back(c.mappings->of_frame(frame));
      others.push_back(c.against ? c.against->of_frame(frame) : nullptr);
    }
    if (!maps.front() || (against && !others.front())) continue;
    const velmora::TrustedStatistics& statistics = maps.front()->statistics;
    const double scene_peak = velmora::normalised_to_cd_m2(velmora::maxscl_to_normalised(statistics.scene_peak));
    FidelityThresholds t{o.display.peak, std::max<double>(o.display.peak, scene_peak)};
    highlight_from = t.highlight_from;
    const int height = picture.height, width = picture.width;
    const size_t bands = static_cast<size_t>((height + kBandRows - 1) / kBandRows);
    for (size_t m = 0; m < columns.size(); ++m) {
      std::vector<FidelityFigures> parts(bands);
      std::vector<double> differences(bands, 0.0);
      run_parallel(bands, threads, [&](size_t b) {
        std::vector<float> codes(3 * static_cast<size_t>(width)), light, other;
        for (int y = static_cast<int>(b) * kBandRows; y < std::min(height, static_cast<int>(b + 1) * kBandRows); ++y) {
          picture_codes(picture, y, 0, width, codes.data());
          light = codes;
          map_codes(*maps[m], mapping, light.data(), static_cast<size_t>(width));
          for (int x = 0; x < width; ++x) parts[b].add(t, &codes[3 * static_cast<size_t>(x)], &light[3 * static_cast<size_t>(x)]);
          if (!others[m]) continue;
          other = codes;
          map_codes(*others[m], mapping, other.data(), static_cast<size_t>(width));
          for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            const float a[3] = {light[3 * x] * o.display.peak, light[3 * x + 1] * o.display.peak,
                                light[3 * x + 2] * o.display.peak};
            const float c[3] = {other[3 * x] * o.display.peak, other[3 * x + 1] * o.display.peak,
                                other[3 * x + 2] * o.display.peak};
            differences[b] += delta_e_itp(ictcp_of_p3(a), ictcp_of_p3(c));
          }
        }
      });
      for (size_t b = 0; b < bands; ++b) {
        columns[m].figures.merge(parts[b]);
        columns[m].difference_sum += differences[b];
      }
    }
    ++measured;
  }
  if (measured == 0) throw CommandError(o.input + ": no frame with metadata was measured");
  if (!o.frame && decoded < frames)
    io.err << "velmora: warning: " << o.input << ": " << decoded << " pictures decoded for " << frames
           << " frames of metadata\n";
  print_fidelity(o, o.input, measured, highlight_from, columns, io.out);
  return 0;
}

}  // namespace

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
  sub->add_flag("--compare-modes", o->compare_modes, "Both picture modes side by side")
      ->excludes(sub->get_option("--mode"));
  add_assume_pq_flag(*sub, o->assume_pq);
  sub->add_option("--threads", o->threads, "Threads (0: one per core; at most one per core)")->default_val(0);
  sub->callback([o, &io, &result] { result.status = run_fidelity(*o, io); });
}

}  // namespace velmora_cli
