#include "render/cut_alignment.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>

namespace velmora_cli {

namespace {

// Within a shot, repeating an entry or skipping one costs as much as a
// frame that matches by this much worse: enough that a shot's own frames
// are followed one by one, little enough that a re-cut's repeats and
// skips are taken where the frames ask for them.
constexpr double kStepCost = 0.01;
// Where entries are equal (a scene of generate) every path costs the same;
// these tip the balance by a millionth of a level toward the edits a
// re-cut makes: a trimmed start for the video's first shot, and otherwise
// skips and repeats at a shot's end.
constexpr double kTieBreak = 1e-3;
// Aligning frame by frame holds five bytes a pair; longer shots are mapped
// in order, repeating or skipping at the end.
constexpr size_t kLargestPairs = size_t{1} << 22;
// Matches in order are preferred to better ones elsewhere by this much.
constexpr double kInOrderBonus = 0.01;

double quality_of(double cost) {
  if (cost <= kSureMatch) return 1;
  if (cost >= kMatchLimit) return 0;
  return (kMatchLimit - cost) / (kMatchLimit - kSureMatch);
}

// The frames of video shot `v` onto entries [first, first + count), in
// order: a path through frames x entries where each frame takes the entry
// after the last one's (free), the same one again or one further on (each
// repeated or skipped entry kStepCost), starting and ending anywhere (the
// entries before and after skipped likewise).
void align_frames(const ShotSpan& v, const std::vector<LightLevels>& video_frames, size_t first, size_t count,
                  const std::vector<LightLevels>& entries, size_t start_at, std::vector<size_t>* out) {
  const double start_step = kStepCost * (v.first == 0 ? 1 - kTieBreak : 1 + kTieBreak),
               middle_skip = kStepCost * (1 + 2 * kTieBreak), middle_repeat = kStepCost * (1 + kTieBreak);
  const size_t n = v.count, m = count - std::min(count - 1, start_at);
  const size_t base = first + std::min(count - 1, start_at);
  if (n * m > kLargestPairs) {
    for (size_t i = 0; i < n; ++i) (*out)[v.first + i] = base + std::min(i, m - 1);
    return;
  }
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> previous(m), current(m);
  // How each pair was reached: 0 from the entry before, 1 the same entry,
  // 2 from further back (best_from says which).
  std::vector<uint8_t> how(n * m);
  std::vector<uint32_t> best_from(n * m);
  for (size_t j = 0; j < m; ++j)
    previous[j] = level_distance(video_frames[v.first], entries[base + j]) + start_step * static_cast<double>(j);
  for (size_t i = 1; i < n; ++i) {
    // The best of previous[j'] - middle_skip * j' over j' < j - 1.
    double running = inf;
    size_t running_at = 0;
    for (size_t j = 0; j < m; ++j) {
      if (j >= 2) {
        const double c = previous[j - 2] - middle_skip * static_cast<double>(j - 2);
        if (c < running) {
          running = c;
          running_at = j - 2;
        }
      }
      double best = previous[j] + (j + 1 == m ? kStepCost : middle_repeat);
      uint8_t way = 1;
      if (j >= 1 && previous[j - 1] <= best) {
        best = previous[j - 1];
        way = 0;
      }
      const double skip = running + middle_skip * static_cast<double>(j - 1);
      if (skip < best) {
        best = skip;
        way = 2;
      }
      how[i * m + j] = way;
      best_from[i * m + j] = static_cast<uint32_t>(running_at);
      current[j] = best + level_distance(video_frames[v.first + i], entries[base + j]);
    }
    previous.swap(current);
  }
  size_t j = 0;
  double best = inf;
  for (size_t k = 0; k < m; ++k) {
    const double c = previous[k] + kStepCost * static_cast<double>(m - 1 - k);
    if (c < best) {
      best = c;
      j = k;
    }
  }
  for (size_t i = n; i-- > 0;) {
    (*out)[v.first + i] = base + j;
    if (i == 0) break;
    const uint8_t way = how[i * m + j];
    j = way == 0 ? j - 1 : way == 1 ? j : best_from[i * m + j];
  }
}

}  // namespace

double level_distance(const LightLevels& a, const LightLevels& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d += std::fabs(static_cast<double>(a[i]) - static_cast<double>(b[i]));
  return d / static_cast<double>(a.size());
}

std::vector<ShotSpan> entry_shots(const std::vector<LightLevels>& entries, const std::vector<uint32_t>& scene_of_entry) {
  // Neighbouring entries of one slow shot made frame by frame differ by
  // as much as a re-encode moves them; a fade moves them further, step
  // after like step.
  constexpr double kSameShot = kSureMatch;
  const size_t n = entries.size();
  auto scene_length_at = [&](size_t f) {
    size_t a = f, b = f;
    while (a > 0 && scene_of_entry[a - 1] == scene_of_entry[f]) --a;
    while (b + 1 < n && scene_of_entry[b + 1] == scene_of_entry[f]) ++b;
    return b - a + 1;
  };
  std::vector<ShotSpan> shots;
  for (size_t f = 0; f < n; ++f) {
    const bool new_scene = f == 0 || scene_of_entry[f] != scene_of_entry[f - 1];
    const bool fade = (f >= 2 && steps_of_one_fade(entries[f - 2], entries[f - 1], entries[f])) ||
                      (f + 1 < n && steps_of_one_fade(entries[f - 1 + (f == 0)], entries[f], entries[f + 1]));
    // A flash: a frame or two later the entries are back where they were.
    bool flash = false;
    for (size_t d = 1; d <= 3 && f > 0; ++d) {
      flash = flash || (d <= 2 && f + d < n && level_distance(entries[f - 1], entries[f + d]) < kSameShot);
      flash = flash || (d >= 2 && f >= d && level_distance(entries[f - d], entries[f]) < kSameShot);
    }
    const bool joined_frames = f > 0 && new_scene && scene_length_at(f) == 1 && scene_length_at(f - 1) == 1 &&
                               (level_distance(entries[f - 1], entries[f]) < kSameShot || fade || flash);
    if (new_scene && !joined_frames) shots.push_back(ShotSpan{f, 0, {}, false});
    ShotSpan& s = shots.back();
    s.frame_by_frame = s.frame_by_frame || joined_frames;
    ++s.count;
    for (size_t k = 0; k < s.pooled.size(); ++k) s.pooled[k] += (entries[f][k] - s.pooled[k]) / static_cast<float>(s.count);
  }
  return shots;
}

CutAlignment align_cuts(const std::vector<ShotSpan>& video_shots, const std::vector<LightLevels>& video_frames,
                        const std::vector<ShotSpan>& entry_shots, const std::vector<LightLevels>& entries) {
  CutAlignment a;
  a.entry_of_frame.assign(video_frames.size(), kNoEntry);
  a.shot_match.assign(video_shots.size(), kNoEntry);
  a.shot_quality.assign(video_shots.size(), 0);
  size_t last = kNoEntry;      // the metadata shot matched last
  size_t last_used = 0;        // its last entry used
  double weighed = 0;
  for (size_t v = 0; v < video_shots.size(); ++v) {
    LightLevels frame_mean{};
    for (size_t i = 0; i < video_shots[v].count; ++i)
      for (size_t k = 0; k < frame_mean.size(); ++k)
        frame_mean[k] += (video_frames[video_shots[v].first + i][k] - frame_mean[k]) / static_cast<float>(i + 1);
    auto shot_cost = [&](const ShotSpan& s) {
      return level_distance(s.frame_by_frame ? frame_mean : video_shots[v].pooled, s.pooled);
    };
    size_t best = kNoEntry;
    double best_cost = std::numeric_limits<double>::infinity();
    for (size_t s = 0; s < entry_shots.size(); ++s) {
      double c = shot_cost(entry_shots[s]);
      // The shot after the last one matched (or the same one, split by
      // a cut the metadata did not make) comes first at equal light.
      if (last != kNoEntry && (s == last + 1 || s == last)) c -= kInOrderBonus;
      if (last == kNoEntry && s == 0) c -= kInOrderBonus;
      if (c < best_cost) {
        best_cost = c;
        best = s;
      }
    }
    if (best == kNoEntry) continue;
    const double cost = shot_cost(entry_shots[best]);
    const double quality = quality_of(cost);
    if (quality <= 0) continue;
    a.shot_match[v] = best;
    a.shot_quality[v] = quality;
    weighed += quality * static_cast<double>(video_shots[v].count);
    const ShotSpan& s = entry_shots[best];
    // A shot split by the video's cut goes on where its first part ended.
    const size_t start_at = best == last ? last_used + 1 - s.first : 0;
    align_frames(video_shots[v], video_frames, s.first, s.count, entries, start_at, &a.entry_of_frame);
    last = best;
    last_used = a.entry_of_frame[video_shots[v].first + video_shots[v].count - 1];
  }
  a.confidence = video_frames.empty() ? 0 : weighed / static_cast<double>(video_frames.size());
  return a;
}

}  // namespace velmora_cli
