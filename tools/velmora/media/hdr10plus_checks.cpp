/*
 * Sorts a decoded HDR10+ record into profile A, B or neither and lists in words what is unusual
 * about it. The warnings start with the record as a whole, including its profile, then go window
 * by window through the statistics and, where a curve is flagged, the curve. Nothing is changed or
 * thrown for a bad value: each check appends its own line and the rest still run, so one cause may
 * give several lines.
 */
#include "media/hdr10plus_checks.h"

#include <algorithm>
#include <iterator>

namespace velmora_media {

namespace {

// The limit itself passes. The JSON reader accepts 17-bit codes, up to 131071, so larger values
// can reach these checks.
constexpr uint32_t kMaxLinearCode = 100000;  // 10000 cd/m2 in 0.1 cd/m2 steps
const uint8_t kLayout9[] = {1, 5, 10, 25, 50, 75, 90, 95, 99};
const uint8_t kLayout10[] = {1, 5, 10, 25, 50, 75, 90, 95, 98, 99};

std::string list_text(const uint8_t* values, unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(values[i]);
  return text.empty() ? "none" : text;
}

// The count is compared first, so std::equal reads only entries the record declares. An empty
// distribution matches no layout and is shown as "none".
bool is_layout(const uint8_t* values, unsigned count, const uint8_t* layout, size_t n) {
  return count == n && std::equal(values, values + n, layout);
}

// With the flag off the dimensions are ignored, whatever they hold.
void check_matrix(std::vector<std::string>& w, const char* name, unsigned flag, unsigned rows, unsigned cols) {
  if (flag && (rows < 2 || rows > 25 || cols < 2 || cols > 25))
    w.push_back(std::string(name) + " matrix of " + std::to_string(rows) + " x " + std::to_string(cols) +
                ": rows and columns must be 2 to 25");
}

}  // namespace

// Judges window 0 alone. A target of 400 without a curve is neither profile, and so is a curve
// with no anchors. Too many anchors still count as profile B here; hdr10plus_warnings reports them
// separately.
Hdr10PlusProfile hdr10plus_profile(const HDR10PlusParsedMetaData& m) {
  const bool curve = m.num_windows > 0 && m.tone_mapping_flag[0];
  const uint32_t target = m.targeted_system_display_maximum_luminance;
  if (!curve) return target == 0 ? Hdr10PlusProfile::a : Hdr10PlusProfile::neither;
  return target > 0 && m.num_bezier_curve_anchors[0] > 0 ? Hdr10PlusProfile::b : Hdr10PlusProfile::neither;
}

std::vector<std::string> hdr10plus_warnings(const HDR10PlusParsedMetaData& m) {
  std::vector<std::string> w;
  if (m.application_version != 1)
    w.push_back("application_version " + std::to_string(m.application_version) + ": HDR10+ uses 1");
  if (m.num_windows != 1) w.push_back("num_windows " + std::to_string(m.num_windows) + ": HDR10+ uses 1");
  const uint32_t target = m.targeted_system_display_maximum_luminance;
  if (hdr10plus_profile(m) == Hdr10PlusProfile::neither)
    w.push_back("neither profile A (no curve, targeted display luminance 0) nor profile B (a curve with a targeted "
                "display luminance and 1 to " + std::to_string(kHdr10PlusLargestAnchors) + " anchors)");
  // The target is in whole cd/m2, hence 10000, while the content values below count tenths and
  // stop at 100000.
  if (target > 10000)
    w.push_back("targeted_system_display_maximum_luminance " + std::to_string(target) + " above 10000");
  check_matrix(w, "targeted_system_display_actual_peak_luminance", m.targeted_system_display_actual_peak_luminance_flag,
               m.num_rows_targeted_system_display_actual_peak_luminance,
               m.num_cols_targeted_system_display_actual_peak_luminance);
  check_matrix(w, "mastering_display_actual_peak_luminance", m.mastering_display_actual_peak_luminance_flag,
               m.num_rows_mastering_display_actual_peak_luminance, m.num_cols_mastering_display_actual_peak_luminance);

  // Caps the window index at 2 even when num_windows claims more; a count other than 1 has its own
  // warning above.
  const unsigned windows = std::min<unsigned>(m.num_windows, 3);
  for (unsigned i = 0; i < windows; ++i) {
    const std::string at = "[" + std::to_string(i) + "]";
    for (unsigned c = 0; c < 3; ++c)
      if (m.maxscl[i][c] > kMaxLinearCode)
        w.push_back("maxscl" + at + " component " + std::to_string(c) + " " + std::to_string(m.maxscl[i][c]) +
                    " above 100000 (10000 cd/m2)");
    if (m.average_maxrgb[i] > kMaxLinearCode)
      w.push_back("average_maxrgb" + at + " " + std::to_string(m.average_maxrgb[i]) + " above 100000");
    // Used as it stands to index both the percentages and the percentiles, so it must already lie
    // within those arrays, as in a decoded record.
    const unsigned count = m.num_distribution_maxrgb_percentiles[i];
    const uint8_t* percentages = m.distribution_maxrgb_percentages[i];
    if (!is_layout(percentages, count, kLayout9, std::size(kLayout9)) &&
        !is_layout(percentages, count, kLayout10, std::size(kLayout10)))
      w.push_back("distribution_maxrgb_percentages" + at + " " + list_text(percentages, count) +
                  ": not a layout in use (1,5,10,25,50,75,90,95,99 with or without 98)");
    for (unsigned j = 0; j < count; ++j)
      if (m.distribution_maxrgb_percentiles[i][j] > kMaxLinearCode)
        w.push_back("distribution_maxrgb_percentiles" + at + " entry " + std::to_string(j) + " " +
                    std::to_string(m.distribution_maxrgb_percentiles[i][j]) + " above 100000");

    // Without the flag the knee point and anchors have no meaning, so they are not checked.
    if (!m.tone_mapping_flag[i]) continue;
    // In window 0 this comes on top of the line about neither profile, since a curve with no
    // target is not profile B.
    if (target == 0) w.push_back("tone_mapping_flag" + at + " set while the targeted display luminance is 0");
    if (m.knee_point_x[i] >= 4095 || m.knee_point_y[i] >= 4095)
      w.push_back("knee point" + at + " (" + std::to_string(m.knee_point_x[i]) + ", " +
                  std::to_string(m.knee_point_y[i]) + ") at the end of the range leaves no curve");
    const unsigned anchors = m.num_bezier_curve_anchors[i];
    if (anchors > kHdr10PlusLargestAnchors)
      w.push_back("num_bezier_curve_anchors" + at + " " + std::to_string(anchors) + ": HDR10+ allows at most " +
                  std::to_string(kHdr10PlusLargestAnchors));
    // Starts at 1 to compare each anchor with the one before, so none or a single anchor passes.
    // Equal neighbours pass too; 100, 300, 200 is reported at entry 2 as "300 then 200".
    for (unsigned j = 1; j < anchors; ++j) {
      if (m.bezier_curve_anchors[i][j] < m.bezier_curve_anchors[i][j - 1]) {
        w.push_back("bezier_curve_anchors" + at + " fall at entry " + std::to_string(j) + " (" +
                    std::to_string(m.bezier_curve_anchors[i][j - 1]) + " then " +
                    std::to_string(m.bezier_curve_anchors[i][j]) + "): the curve is not monotone");
        // One line per window is enough, so later falls are not listed.
        break;
      }
    }
  }
  return w;
}

}  // namespace velmora_media
