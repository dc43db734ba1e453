#include "plot/metadata_chart.h"

#include <algorithm>
#include "host/pq_curve.h"

namespace velmora_cli {

namespace {

constexpr int kWidth = 1200, kHeight = 640;
constexpr Colour kMaxscl[3] = {{0.85, 0.15, 0.15}, {0.10, 0.60, 0.15}, {0.15, 0.30, 0.90}};
constexpr Colour kAverage{0.10, 0.10, 0.10};
constexpr Colour kBand{0.55, 0.45, 0.75};
constexpr Colour kSceneChange{0.70, 0.70, 0.70};
constexpr double kLineWidth = 2.0;  // pixels; at least one row at a level is fully inked

double axis_top(double largest) {
  for (double level : {100.0, 400.0, 1000.0, 4000.0})
    if (largest <= level) return level;
  return kPqFullScaleCdM2;
}

// A scene begins after the first frame of point f - 1 and by the first of
// point f (one frame a point: at frame f), so no line joins the two; f > 0.
bool scene_begins(const MetadataFigure& figure, size_t f) {
  const size_t step = figure.frames_per_point;
  const auto s = std::upper_bound(figure.scene_starts.begin(), figure.scene_starts.end(), (f - 1) * step);
  return s != figure.scene_starts.end() && *s <= f * step;
}

// Where point f is drawn: the middle of its frames.
double point_x(const MetadataFigure& figure, size_t f) {
  const double step = static_cast<double>(figure.frames_per_point);
  return (static_cast<double>(f) + 0.5) * step - 0.5;
}

// Runs of consecutive frames of one scene that have metadata, and (for the
// bands) the same list of percentages: the metadata steps at a scene
// change, so no line joins two scenes.
std::vector<std::pair<size_t, size_t>> runs(const MetadataFigure& figure, bool same_percentages) {
  const std::vector<FrameStatistics>& frames = figure.frames;
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (!frames[f].present) continue;
    const bool new_scene = f > 0 && scene_begins(figure, f);
    const bool joins = !out.empty() && out.back().second == f && !new_scene &&
                       (!same_percentages || [&] {
                         const auto& a = frames[f - 1].percentiles;
                         const auto& b = frames[f].percentiles;
                         if (a.size() != b.size()) return false;
                         for (size_t i = 0; i < a.size(); ++i)
                           if (a[i].first != b[i].first) return false;
                         return true;
                       }());
    if (joins)
      out.back().second = f + 1;
    else
      out.push_back({f, f + 1});
  }
  return out;
}

}  // namespace

std::unique_ptr<Chart> metadata_chart(const MetadataFigure& figure, ChartFormat format) {
  double largest = 0.0;
  for (const FrameStatistics& f : figure.frames) {
    if (!f.present) continue;
    largest = std::max({largest, f.maxscl[0], f.maxscl[1], f.maxscl[2], f.average_maxrgb});
    for (const auto& p : f.percentiles) largest = std::max(largest, p.second);
  }
  // Each frame owns the unit around its number, so that the first and last
  // (and a lone one) are drawn as wide as the others.
  const double frames = static_cast<double>(figure.frames.size() * figure.frames_per_point);
  Axis x{Axis::Scale::linear, -0.5, frames - 0.5, "frame (presentation order)"};
  Axis y{Axis::Scale::pq_luminance, 0.0, axis_top(largest), "luminance, cd/m2 (PQ scale)"};
  auto chart = std::make_unique<Chart>(format, kWidth, kHeight, figure.title, x, y);

  // Percentile bands, nested from the outermost pair of entries inwards:
  // each inner band adds to the shade, so the middle of the distribution is
  // darkest.
  for (const auto& [begin, end] : runs(figure, true)) {
    const size_t n = figure.frames[begin].percentiles.size();
    for (size_t k = 0; k + 1 < n - k && n >= 2; ++k) {
      std::vector<double> xs, low, high;
      for (size_t f = begin; f < end; ++f) {
        xs.push_back(point_x(figure, f));
        low.push_back(figure.frames[f].percentiles[k].second);
        high.push_back(figure.frames[f].percentiles[n - 1 - k].second);
      }
      chart->band(xs, low, high, kBand, 0.18);
    }
  }
  // Between the last frame of a scene and the first of the next.
  for (size_t f : figure.scene_starts) chart->vertical_marker(static_cast<double>(f) - 0.5, kSceneChange, "");

  // A line through the frames of a run; a run of one frame, a step across
  // its unit.
  auto series = [&](size_t begin, size_t end, auto value) {
    Points p;
    for (size_t f = begin; f < end; ++f) p.push_back({point_x(figure, f), value(figure.frames[f])});
    const double half = 0.4 * static_cast<double>(figure.frames_per_point);
    if (p.size() == 1) p = {{p[0].first - half, p[0].second}, {p[0].first + half, p[0].second}};
    return p;
  };
  for (const auto& [begin, end] : runs(figure, false)) {
    for (int c = 0; c < 3; ++c)
      chart->line(series(begin, end, [c](const FrameStatistics& s) { return s.maxscl[c]; }), kMaxscl[c], kLineWidth);
    chart->line(series(begin, end, [](const FrameStatistics& s) { return s.average_maxrgb; }), kAverage, kLineWidth);
  }
  chart->legend({{"maxSCL R", kMaxscl[0]},
                 {"maxSCL G", kMaxscl[1]},
                 {"maxSCL B", kMaxscl[2]},
                 {"average maxRGB", kAverage},
                 {"maxRGB percentile bands", kBand},
                 {"scene change", kSceneChange}});
  return chart;
}

}  // namespace velmora_cli
