// A run of frames taken up by a scene sums its maxRGB frame by frame, as
// one run does: floating-point sums depend on their order, and the merge of
// a film's chunks must give one run's bits.
#include <gtest/gtest.h>

#include "commands/scene_pooling.h"

namespace {

using velmora_cli::LightStatistics;
using velmora_cli::PixelWindow;
using velmora_cli::SceneInProgress;

LightStatistics frame_with_sum(double sum) {
  LightStatistics s;
  s.histogram.assign(velmora_cli::kLargestLightStep + 1, 0);
  s.histogram[5] = 4;
  s.pixels = 4;
  s.sum_maxrgb = sum;
  return s;
}

TEST(ScenePooling, ARunJoinsAsItsFramesOneByOne) {
  // 1e16 + 1 is 1e16 in doubles: one by one the ones vanish, summed apart
  // first they do not.
  const double sums[] = {1e16, 1.0, 1.0};
  const PixelWindow window{0, 0, 2, 2};
  SceneInProgress one_run;
  for (size_t f = 0; f < 3; ++f) one_run.add_frame(f, frame_with_sum(sums[f]), window, 2, 2);

  SceneInProgress head, run;
  head.add_frame(0, frame_with_sum(sums[0]), window, 2, 2);
  run.keep_frame_sums = true;
  for (size_t f = 1; f < 3; ++f) run.add_frame(f, frame_with_sum(sums[f]), window, 2, 2);
  head.add_run(run);
  EXPECT_EQ(head.pooled.sum_maxrgb, one_run.pooled.sum_maxrgb);
  EXPECT_EQ(head.pooled.pixels, one_run.pooled.pixels);
  EXPECT_EQ(head.pooled.histogram, one_run.pooled.histogram);
  EXPECT_EQ(head.frames(), 3u);
  EXPECT_EQ(head.first_frame, 0u);
  EXPECT_EQ(head.measured_area, one_run.measured_area);

  // A run that starts a scene keeps its own sum.
  SceneInProgress fresh, started;
  for (size_t f = 1; f < 3; ++f) started.add_frame(f, frame_with_sum(sums[f]), window, 2, 2);
  fresh.add_run(started);
  EXPECT_EQ(fresh.pooled.sum_maxrgb, 2.0);
  EXPECT_EQ(fresh.first_frame, 1u);
}

}  // namespace
