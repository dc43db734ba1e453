// The accuracy grid against the custom grid on real frames: every pixel of
// each fixture's frames through both LUTs and through the per-point steps,
// ΔE_ITP as `velmora lut-error` measures it. A change to the design that
// loses accuracy fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "render/grid_error.h"
#include "tools/tool_fixtures.h"

namespace {

using velmora_cli::ErrorFigures;
using velmora_cli::GridCandidate;
using velmora_cli::LevelFigures;

constexpr const char* kFixtures[] = {"ToS-s01.h265", "ToS-s07.h265"};
constexpr float kDisplays[] = {100, 400, 1000};
constexpr uint8_t kGridSizes[] = {9, 13, 17};
// Above 100 cd/m2 of source light, where the custom grid is dense, the
// accuracy grid may lose this much, or reach about one just noticeable
// difference, whichever is larger.
constexpr double kTopLoss = 1.25;
constexpr double kTopFloor = 1.0;
// At 17 points, over every fixture and display, the 99th percentile at
// most half the custom grid's, the mean at most 0.6 of it (the design gets
// 0.59: a mean of half would take cells near the peak as wide as the
// uniform grid's, which loses the highlights above).
constexpr double kP99ShareAt17 = 0.5;
constexpr double kMeanShareAt17 = 0.6;

TEST(GridDesignGoals, AccurateGridBeatsTheCustomGridOnRealFrames) {
  const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
  std::vector<GridCandidate> candidates;
  for (uint8_t n : kGridSizes) {
    candidates.push_back({n, velmora_cli::custom_grid_of});
    candidates.push_back({n, velmora_cli::accurate_grid_of});
  }
  double mean_custom = 0, mean_accurate = 0, p99_custom = 0, p99_accurate = 0;
  for (const char* fixture : kFixtures) {
    for (float display : kDisplays) {
      const auto figures =
          velmora_cli::measure_grids(velmora_test::picture_path(fixture), display, 0.0f, candidates, threads);
      for (size_t k = 0; k < candidates.size(); k += 2) {
        const LevelFigures& custom = figures[k];
        const LevelFigures& accurate = figures[k + 1];
        const std::string where = std::string(fixture) + " at " + std::to_string(static_cast<int>(display)) +
                                  " cd/m2, N " + std::to_string(candidates[k].grid_size);
        EXPECT_LT(accurate.all.mean(), custom.all.mean()) << where;
        EXPECT_LT(accurate.all.percentile_99(), custom.all.percentile_99()) << where;
        EXPECT_LE(accurate.all.max(), custom.all.max()) << where;
        const ErrorFigures& top_custom = custom.level[velmora_cli::kAbove100];
        const ErrorFigures& top_accurate = accurate.level[velmora_cli::kAbove100];
        EXPECT_LE(top_accurate.mean(), std::max(kTopLoss * top_custom.mean(), kTopFloor))
            << where << ", above 100 cd/m2 (custom " << top_custom.mean() << ")";
        if (candidates[k].grid_size == 17) {
          mean_custom += custom.all.mean();
          mean_accurate += accurate.all.mean();
          p99_custom += custom.all.percentile_99();
          p99_accurate += accurate.all.percentile_99();
        }
      }
    }
  }
  EXPECT_LE(mean_accurate, kMeanShareAt17 * mean_custom) << "mean at 17 points, every fixture and display";
  EXPECT_LE(p99_accurate, kP99ShareAt17 * p99_custom) << "99th percentile at 17 points, every fixture and display";
}

}  // namespace
