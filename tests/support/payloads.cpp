/*
 * Gathers the named payloads of the golden LUT table from two sources. Crafted ones start as a
 * compact window description, which is spread over the writer's field record and encoded to bytes.
 * Real ones are picked by line from the stream fixtures. Both meet in one list of name and bytes,
 * built afresh on each call, so a value too wide for its field or an unreadable fixture throws
 * before a caller gets any of it.
 */
#include "support/payloads.h"

#include <stdexcept>

#include "support/frame.h"
#include "support/golden.h"
#include "support/payload_writer.h"
#include "support/t35_fixtures.h"

namespace velmora_test {

namespace {

// Filled by position in the braces of the golden table, so the order of these fields matters:
// swapping two of the same type would still compile and change the payloads.
struct Window {
  uint32_t maxscl[3];
  uint32_t average;
  std::vector<std::pair<uint8_t, uint32_t>> distribution;  // percentage, percentile
  bool curve;
  uint16_t knee_x, knee_y;
  std::vector<uint16_t> anchors;
};

// A payload whose `windows` windows all carry the statistics and curve of
// `w`; windows 1 and 2 get a fixed elliptical selector.
std::vector<uint8_t> payload(uint32_t target, const Window& w, uint8_t windows = 1) {
  PayloadFields f;
  f.num_windows = windows;
  f.targeted_maximum_luminance = target;
  for (uint16_t i = 0; i < 3; ++i) {
    WindowFields& g = f.windows[i];
    // Offsets grow with the window index to keep the selectors distinct: window 1 gets corners
    // (100, 200) and (300, 400) and centre (500, 600).
    g.upper_left_x = static_cast<uint16_t>(100 * i);
    g.upper_left_y = static_cast<uint16_t>(100 * (i + 1));
    g.lower_right_x = static_cast<uint16_t>(100 * (i + 2));
    g.lower_right_y = static_cast<uint16_t>(100 * (i + 3));
    g.center_x = static_cast<uint16_t>(100 * (i + 4));
    g.center_y = static_cast<uint16_t>(100 * (i + 5));
    g.rotation = 45;
    g.semimajor_internal = 300;
    g.semimajor_external = 400;
    g.semiminor_external = 200;
    g.overlap = 1;
    for (int c = 0; c < 3; ++c) g.maxscl[c] = w.maxscl[c];
    g.average_maxrgb = w.average;
    g.distribution = w.distribution;
    g.fraction_bright_pixels = 100;
    // The knee and anchors below are copied either way, but the encoder writes them only when this
    // is 1.
    g.tone_mapping = w.curve ? 1 : 0;
    g.knee_x = w.knee_x;
    g.knee_y = w.knee_y;
    g.anchors = w.anchors;
  }
  return encode_payload(f).bytes;
}

// Payload `line` (from 0) of tests/data/hdr10plus/<stream>.t35.hex.
std::vector<uint8_t> real_payload(const std::string& stream, size_t line) {
  const auto payloads = t35_fixture(stream);
  if (line >= payloads.size()) throw std::runtime_error("no payload " + stream);
  return payloads[line];
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> golden_payloads() {
  const std::vector<std::pair<uint8_t, uint32_t>> dist = {
      {1, 20}, {5, 300}, {10, 1200}, {25, 3000}, {50, 6000}, {75, 9000}, {90, 14000},
      {95, 20000}, {98, 30000}, {99, 40000}};
  std::vector<uint16_t> fifteen;
  // Evenly spaced anchors strictly inside the 10-bit range: 1 * 1023 / 16 gives 63 and 15 * 1023 /
  // 16 gives 959, rounded down.
  for (uint16_t i = 1; i <= 15; ++i) fifteen.push_back(static_cast<uint16_t>(i * 1023 / 16));
  return {
      {"one_window", one_window_payload()},
      {"curve_9_anchors", payload(400, {{60000, 50000, 30000}, 5000, dist, true, 1800, 2000,
                                        {200, 350, 500, 620, 730, 820, 900, 960, 1000}})},
      {"curve_15_anchors", payload(1000, {{100000, 90000, 80000}, 12000, dist, true, 500, 800, fifteen})},
      {"knee_at_zero", payload(600, {{40000, 40000, 40000}, 3000, {}, true, 0, 0, {512}})},
      {"knee_at_top", payload(600, {{40000, 20000, 10000}, 3000, {}, true, 4095, 4095, {}})},
      {"falling_anchors", payload(500, {{80000, 1000, 1000}, 2000, dist, true, 1000, 1500, {900, 100, 800, 50}})},
      {"no_curve_bright", payload(0, {{131071, 131071, 131071}, 131071, {{99, 131071}}, false, 0, 0, {}})},
      {"black_scene", payload(0, {{0, 0, 0}, 0, {}, false, 0, 0, {}})},
      {"three_windows", payload(4000, {{70000, 60000, 50000}, 8000, dist, true, 2000, 2500, {400, 700, 900}}, 3)},
      {"no_windows", payload(1000, {{0, 0, 0}, 0, {}, false, 0, 0, {}}, 0)},
      {"single-frame", real_payload("single-frame", 0)},
      {"regular_0", real_payload("regular", 0)},
      {"regular_130", real_payload("regular", 130)},
      {"dhdr10-opt_5", real_payload("dhdr10-opt", 5)},
      {"ToS-s05", real_payload("ToS-s05", 0)},
      {"ToS-s10", real_payload("ToS-s10", 0)},
      {"ToS-s55", real_payload("ToS-s55", 0)},
      {"ToS-s60_3", real_payload("ToS-s60", 3)},
  };
}

}  // namespace velmora_test
