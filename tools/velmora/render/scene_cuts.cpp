#include "render/scene_cuts.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "host/pq_curve.h"
#include "render/picture_source.h"
#include "support/interruption.h"

namespace velmora_cli {

namespace {

// A quantile moving by less than this, in PQ signal, between neighbouring
// frames is a shot's own change (grain, a slow pan), not a fade's step.
constexpr double kStill = 0.004;
// A fade's steps change slowly: neighbouring steps within this ratio, and
// none larger than this (a fade over three frames of a bright shot; a
// larger change is a cut, even where a flash after it rises the same way).
constexpr double kFadeStepRatio = 3.0;
constexpr double kLargestFadeStep = 0.12;
// A flash lasts at most kLookAhead frames, is brighter than the frame
// before it by at least this much (average maxRGB, PQ signal), and after
// it the picture is back within half the threshold of that frame.
constexpr double kFlashRise = 0.05;
// Below this 99th percentile (PQ signal, about 5 cd/m2) a frame is dark
// enough that a fade through it ends one shot and begins the next.
constexpr double kDarkLevel = 0.25;

constexpr double kQuantiles[] = {25, 50, 75, 90, 95, 99};

// The mean step of the levels from `a` to `b`, and whether every level
// that moves moves the same way.
struct Step {
  double mean = 0;  // signed
  bool one_way = true;
};
Step step_between(const LightLevels& a, const LightLevels& b) {
  Step s;
  int up = 0, down = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(b[i]) - static_cast<double>(a[i]);
    s.mean += d;
    if (d > kStill) ++up;
    if (d < -kStill) ++down;
  }
  s.mean /= static_cast<double>(a.size());
  s.one_way = up == 0 || down == 0;
  return s;
}

bool moves(const Step& s) { return std::fabs(s.mean) > kStill; }

// Two steps of one fade: the same way, of like size.
bool same_fade(const Step& a, const Step& b) {
  if (!a.one_way || !b.one_way || !moves(a) || !moves(b) || (a.mean > 0) != (b.mean > 0)) return false;
  if (std::fabs(a.mean) > kLargestFadeStep || std::fabs(b.mean) > kLargestFadeStep) return false;
  const double ratio = std::fabs(a.mean) / std::fabs(b.mean);
  return ratio <= kFadeStepRatio && ratio >= 1 / kFadeStepRatio;
}

Step step_between(const FrameLight& a, const FrameLight& b) { return step_between(a.levels, b.levels); }

}  // namespace

bool steps_of_one_fade(const LightLevels& a, const LightLevels& b, const LightLevels& c) {
  return same_fade(step_between(a, b), step_between(b, c));
}

FrameLight frame_light(const LightStatistics& s) {
  // The band of each step of light, worked out once.
  static const std::vector<uint8_t> band_of_step = [] {
    std::vector<uint8_t> bands(kLargestLightStep + 1);
    for (size_t step = 0; step < bands.size(); ++step) {
      const double cd = static_cast<double>(step) / kLightStepsPerCdM2;
      bands[step] = static_cast<uint8_t>(std::min(kCutBands - 1, static_cast<int>(std::floor(pq_signal(cd) * kCutBands))));
    }
    return bands;
  }();
  FrameLight f;
  if (s.pixels == 0) return f;
  std::array<double, kCutBands> b{};
  for (size_t step = 0; step < s.histogram.size(); ++step)
    b[band_of_step[step]] += static_cast<double>(s.histogram[step]) / static_cast<double>(s.pixels);
  for (int i = 0; i < kCutBands; ++i) f.bands[static_cast<size_t>(i)] = static_cast<float>(b[static_cast<size_t>(i)]);
  auto signal = [](uint32_t steps) { return static_cast<float>(pq_signal(static_cast<double>(steps) / kLightStepsPerCdM2)); };
  f.levels[0] = signal(s.average());
  for (size_t i = 0; i < 6; ++i) f.levels[i + 1] = signal(s.percentile(kQuantiles[i]));
  return f;
}

double band_distance(const FrameLight& a, const FrameLight& b) {
  double d = 0;
  for (size_t i = 0; i < a.bands.size(); ++i) d += std::fabs(static_cast<double>(a.bands[i]) - static_cast<double>(b.bands[i]));
  return d / 2;
}

bool changes_scene(const NeighbourLight& at, const SceneCutSettings& settings) {
  const double threshold = settings.threshold;
  bool cut = false;
  const FrameLight& before = *at(-1);
  const FrameLight& here = *at(0);
  const Step step = step_between(before, here);
  if (band_distance(before, here) > threshold) {
    cut = true;
    // A fade: this step and the one before or after it move every
    // level the same way, by like amounts.
    const bool fade = (at(-2) != nullptr && same_fade(step, step_between(*at(-2), before))) ||
                      (at(1) != nullptr && same_fade(step, step_between(here, *at(1))));
    // A flash: brighter for a frame or two, then back.
    bool flash = false;
    for (ptrdiff_t d = 1; d <= static_cast<ptrdiff_t>(SceneCutDetector::kLookAhead) && !flash; ++d)
      flash = at(d) != nullptr && step.mean > kFlashRise && band_distance(before, *at(d)) <= threshold / 2;
    // The frame after a flash, back where the picture was.
    bool after_flash = false;
    for (ptrdiff_t d = 2; d <= static_cast<ptrdiff_t>(SceneCutDetector::kLookAhead) + 1 && !after_flash; ++d)
      after_flash = at(-d) != nullptr && step.mean < -kFlashRise && band_distance(*at(-d), here) <= threshold / 2 &&
                    step_between(*at(-d), before).mean > kFlashRise;
    cut = !fade && !flash && !after_flash;
  } else if (at(-2) != nullptr && at(1) != nullptr) {
    // A fade out into the dark that turns into a fade in: the rising
    // frames are the next shot's.
    const Step fall = step_between(*at(-2), before), next = step_between(here, *at(1));
    cut = before.levels[6] < kDarkLevel && fall.one_way && fall.mean < -kStill && step.one_way && step.mean > kStill &&
          next.one_way && next.mean > kStill;
  }
  return cut;
}

void SceneCutDetector::add(const FrameLight& light) {
  frames_.push_back(light);
  ++pending_;
  decide(false);
}

bool SceneCutDetector::take() {
  const bool cut = decisions_.front();
  decisions_.pop_front();
  return cut;
}

void SceneCutDetector::finish() { decide(true); }

void SceneCutDetector::decide(bool at_end) {
  while (pending_ > (at_end ? 0 : kLookAhead)) {
    const size_t k = frames_.size() - pending_;  // the frame to decide
    auto at = [&](ptrdiff_t d) -> const FrameLight* {
      const ptrdiff_t i = static_cast<ptrdiff_t>(k) + d;
      return i >= 0 && i < static_cast<ptrdiff_t>(frames_.size()) ? &frames_[static_cast<size_t>(i)] : nullptr;
    };
    bool cut = !started_;
    if (started_ && scene_frames_ >= settings_.shortest_scene) cut = changes_scene(at, settings_);
    started_ = true;
    scene_frames_ = cut ? 1 : scene_frames_ + 1;
    decisions_.push_back(cut);
    --pending_;
    // Decided frames are kept as far back as a flash reaches.
    while (frames_.size() - pending_ > kLookAhead + 2) frames_.pop_front();
  }
}

std::vector<size_t> find_scene_starts(const std::string& video, const SceneCutSettings& settings, unsigned threads) {
  PictureSource source(video, static_cast<int>(threads));
  DecodedPicture decoded;
  ChromaUpsampler upsampler;
  Picture picture;
  SceneCutDetector detector(settings);
  std::vector<size_t> starts;
  size_t decided = 0;
  auto collect = [&] {
    while (detector.decided()) {
      if (detector.take()) starts.push_back(decided);
      ++decided;
    }
  };
  while (source.next_decoded(&decoded)) {
    InterruptionWatch::check();
    upsampler.picture_of(decoded, &picture, source.name());
    detector.add(frame_light(measure_light(picture, PixelWindow{0, 0, picture.width, picture.height}, static_cast<int>(threads))));
    collect();
  }
  detector.finish();
  collect();
  return starts;
}

}  // namespace velmora_cli
