/*
 * Gathers a stream of frames into chart points, scaling each frame's metadata to cd/m2 and either
 * opening a new point or merging into the last one. Once the points pass the bound, halve() folds
 * neighbours together and doubles frames_per_point, so later frames fill the wider points.
 * figure_.frames and merged_ run in parallel and must change together. Frames must come in rising
 * order from 0, since merging only reaches the last point.
 */
#include "plot/metadata_figure.h"

#include <algorithm>

namespace velmora_cli {

namespace {

// maxSCL, average maxRGB and the percentiles count steps of 0.1 cd/m2.
double cd_m2_of_metadata_steps(uint32_t steps) { return static_cast<double>(steps) * 0.1; }

// `b` (standing for `nb` frames) merged into `a` (for `na`).
void merge(FrameStatistics& a, size_t na, const FrameStatistics& b, size_t nb) {
  if (!b.present) return;
  if (!a.present) {
    a = b;
    return;
  }
  // Weights follow the frames each side stands for: a 3-frame point averaging 100 merged with one
  // frame at 200 gives 0.75 * 100 + 0.25 * 200 = 125.
  const double wa = static_cast<double>(na) / static_cast<double>(na + nb), wb = 1.0 - wa;
  for (int c = 0; c < 3; ++c) a.maxscl[c] = std::max(a.maxscl[c], b.maxscl[c]);
  a.average_maxrgb = wa * a.average_maxrgb + wb * b.average_maxrgb;
  if (a.percentiles.size() == b.percentiles.size())
    for (size_t i = 0; i < a.percentiles.size(); ++i)
      if (a.percentiles[i].first == b.percentiles[i].first)
        a.percentiles[i].second = wa * a.percentiles[i].second + wb * b.percentiles[i].second;
}

}  // namespace

void MetadataFigureSink::frame(const velmora_media::StreamFrame& f) {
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
    // merge() compares bands index by index, so they need one common order.
    std::sort(s.percentiles.begin(), s.percentiles.end());
    ++with_metadata;
  }
  if (f.number > 0 && scenes_.starts_scene()) figure_.scene_starts.push_back(f.number);
  const size_t point = f.number / figure_.frames_per_point;
  if (point < figure_.frames.size()) {
    merge(figure_.frames.back(), merged_.back(), s, 1);
    ++merged_.back();
    return;
  }
  figure_.frames.push_back(std::move(s));
  merged_.push_back(1);
  if (figure_.frames.size() > most_points_) halve();
}

void MetadataFigureSink::halve() {
  std::vector<FrameStatistics>& points = figure_.frames;
  size_t kept = 0;
  // Works in place: kept is i / 2, so a write never lands on a pair still to be read. An odd last
  // point moves down alone and goes on filling.
  for (size_t i = 0; i < points.size(); i += 2, ++kept) {
    FrameStatistics p = std::move(points[i]);
    size_t n = merged_[i];
    if (i + 1 < points.size()) {
      merge(p, n, points[i + 1], merged_[i + 1]);
      n += merged_[i + 1];
    }
    points[kept] = std::move(p);
    merged_[kept] = n;
  }
  points.resize(kept);
  merged_.resize(kept);
  figure_.frames_per_point *= 2;
}

}  // namespace velmora_cli
