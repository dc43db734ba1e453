// One frame's dynamic metadata written to the platform log: the raw payload
// bytes in hexadecimal, then every syntax element of the decoded record,
// one line per value in ST 2094-40 order, each labelled with the dump's
// running call number. Lines appear at log level 2 or more only; the walk
// and the count run the same way at every level.
//
// The record may come from anywhere, not only from the decoder, so each walk
// is cut to the record's arrays: at most 3 windows, 15 list entries and
// 25 x 25 matrix entries. The count lines still show the counts as stored;
// entries beyond the arrays are simply not printed.

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "diagnostics/metadata_print_count.h"
#include "platform/logging.h"
#include "velmora/metadata.h"

namespace velmora {
// Shared by all calls in the process, and the only state that outlives a dump. Each call takes one
// number from it and passes that number to the helpers, so the decoded lines of dumps running at
// the same time can be told apart even when they interleave. The raw payload lines carry no
// number.
std::atomic<uint32_t> g_metadata_print_count{0};
}  // namespace velmora

namespace {

// The helpers pass this too, so their lines are logged under the exported function's name and not
// their own.
constexpr const char kFunc[] = "print_user_data_registered_itu_t_t35";
// These three limits must not exceed the dimensions of the record's arrays, because the loops
// below have no other bound.
constexpr int kWindows = 3;
constexpr int kListEntries = 15;
constexpr int kMatrixSide = 25;

// The comparison is made unsigned, before the conversion to int, so a huge count is cut to the
// capacity and cannot turn into a negative loop bound. With a capacity of 15, a count of 9 gives
// 9, 200 gives 15 and 0 gives 0, which skips the loop.
int walk_limit(unsigned count, int capacity) {
  return static_cast<int>(std::min(count, static_cast<unsigned>(capacity)));
}

// Prints both stored dimensions first, then the entries row by row. A record claiming 30 rows and
// 2 columns shows 30 and 2, followed by 25 x 2 = 50 entries; if either dimension is 0, no entries
// follow.
void print_targeted_matrix(int n, const HDR10PlusParsedMetaData& m) {
  VLOG_INFO(kFunc, "metadata(%d).num_rows_targeted_system_display_actual_peak_luminance = %d;\n",
            n, m.num_rows_targeted_system_display_actual_peak_luminance);
  VLOG_INFO(kFunc, "metadata(%d).num_cols_targeted_system_display_actual_peak_luminance = %d;\n",
            n, m.num_cols_targeted_system_display_actual_peak_luminance);
  const int rows = walk_limit(m.num_rows_targeted_system_display_actual_peak_luminance, kMatrixSide);
  const int cols = walk_limit(m.num_cols_targeted_system_display_actual_peak_luminance, kMatrixSide);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      VLOG_INFO(kFunc, "metadata(%d).targeted_system_display_actual_peak_luminance(%d,%d) = %d;\n",
                n, r, c, m.targeted_system_display_actual_peak_luminance[r][c]);
}

void print_mastering_matrix(int n, const HDR10PlusParsedMetaData& m) {
  VLOG_INFO(kFunc, "metadata(%d).num_rows_mastering_display_actual_peak_luminance = %d;\n", n,
            m.num_rows_mastering_display_actual_peak_luminance);
  VLOG_INFO(kFunc, "metadata(%d).num_cols_mastering_display_actual_peak_luminance = %d;\n", n,
            m.num_cols_mastering_display_actual_peak_luminance);
  const int rows = walk_limit(m.num_rows_mastering_display_actual_peak_luminance, kMatrixSide);
  const int cols = walk_limit(m.num_cols_mastering_display_actual_peak_luminance, kMatrixSide);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      VLOG_INFO(kFunc, "metadata(%d).mastering_display_actual_peak_luminance(%d,%d) = %d;\n", n,
                r, c, m.mastering_display_actual_peak_luminance[r][c]);
}

// w indexes the record's arrays directly and is also the printed window number. It is not checked
// here: the caller keeps it below the cut window count.
void print_window_geometry(int n, int w, const HDR10PlusParsedMetaData& m) {
  VLOG_INFO(kFunc, "metadata(%d).window_upper_left_corner_x(%d) = %d;\n", n, w,
            m.window_upper_left_corner_x[w]);
  VLOG_INFO(kFunc, "metadata(%d).window_upper_left_corner_y(%d) = %d;\n", n, w,
            m.window_upper_left_corner_y[w]);
  VLOG_INFO(kFunc, "metadata(%d).window_lower_right_corner_x(%d) = %d;\n", n, w,
            m.window_lower_right_corner_x[w]);
  VLOG_INFO(kFunc, "metadata(%d).window_lower_right_corner_y(%d) = %d;\n", n, w,
            m.window_lower_right_corner_y[w]);
  VLOG_INFO(kFunc, "metadata(%d).center_of_ellipse_x(%d) = %d;\n", n, w, m.center_of_ellipse_x[w]);
  VLOG_INFO(kFunc, "metadata(%d).center_of_ellipse_y(%d) = %d;\n", n, w, m.center_of_ellipse_y[w]);
  VLOG_INFO(kFunc, "metadata(%d).rotation_angle(%d) = %d;\n", n, w, m.rotation_angle[w]);
  VLOG_INFO(kFunc, "metadata(%d).semimajor_axis_internal_ellipse(%d) = %d;\n", n, w,
            m.semimajor_axis_internal_ellipse[w]);
  VLOG_INFO(kFunc, "metadata(%d).semimajor_axis_external_ellipse(%d) = %d;\n", n, w,
            m.semimajor_axis_external_ellipse[w]);
  VLOG_INFO(kFunc, "metadata(%d).semiminor_axis_external_ellipse(%d) = %d;\n", n, w,
            m.semiminor_axis_external_ellipse[w]);
  VLOG_INFO(kFunc, "metadata(%d).overlap_process_option(%d) = %d;\n", n, w,
            m.overlap_process_option[w]);
}

void print_window_statistics(int n, int w, const HDR10PlusParsedMetaData& m) {
  // The three components are a fixed part of each window, so no stored count governs this loop.
  for (int k = 0; k < 3; ++k)
    VLOG_INFO(kFunc, "metadata(%d).maxscl(%d,%d) = %d;\n", n, w, k,
              static_cast<int>(m.maxscl[w][k]));
  VLOG_INFO(kFunc, "metadata(%d).average_maxrgb(%d) = %d;\n", n, w,
            static_cast<int>(m.average_maxrgb[w]));
  VLOG_INFO(kFunc, "metadata(%d).num_distribution_maxrgb_percentiles(%d) = %d;\n", n, w,
            m.num_distribution_maxrgb_percentiles[w]);
  // One count governs both lists, so each percentage is printed next to the percentile with the
  // same index.
  const int entries = walk_limit(m.num_distribution_maxrgb_percentiles[w], kListEntries);
  for (int i = 0; i < entries; ++i) {
    VLOG_INFO(kFunc, "metadata(%d).distribution_maxrgb_percentages(%d,%d) = %d;\n", n, w, i,
              m.distribution_maxrgb_percentages[w][i]);
    VLOG_INFO(kFunc, "metadata(%d).distribution_maxrgb_percentiles(%d,%d) = %d;\n", n, w, i,
              static_cast<int>(m.distribution_maxrgb_percentiles[w][i]));
  }
  VLOG_INFO(kFunc, "metadata(%d).fraction_bright_pixels(%d) = %d;\n", n, w,
            m.fraction_bright_pixels[w]);
}

void print_window_tone_mapping(int n, int w, const HDR10PlusParsedMetaData& m) {
  VLOG_INFO(kFunc, "metadata(%d).tone_mapping_flag(%d) = %d;\n", n, w, m.tone_mapping_flag[w]);
  // While the flag is 0 the knee and anchor fields are left out altogether, including the anchor
  // count, so stale values in them never reach the log.
  if (m.tone_mapping_flag[w] != 0) {
    VLOG_INFO(kFunc, "metadata(%d).knee_point_x(%d) = %d;\n", n, w, m.knee_point_x[w]);
    VLOG_INFO(kFunc, "metadata(%d).knee_point_y(%d) = %d;\n", n, w, m.knee_point_y[w]);
    VLOG_INFO(kFunc, "metadata(%d).num_bezier_curve_anchors(%d) = %d;\n", n, w,
              m.num_bezier_curve_anchors[w]);
    // A stored anchor count of 20 is printed as 20 above, but only anchors 0 to 14 follow.
    const int anchors = walk_limit(m.num_bezier_curve_anchors[w], kListEntries);
    for (int i = 0; i < anchors; ++i)
      VLOG_INFO(kFunc, "metadata(%d).bezier_curve_anchors(%d,%d) = %d;\n", n, w, i,
                m.bezier_curve_anchors[w][i]);
  }
  // Tested independently of the tone mapping flag: a window can show a saturation weight without a
  // curve, or the reverse.
  VLOG_INFO(kFunc, "metadata(%d).color_saturation_mapping_flag(%d) = %d;\n", n, w,
            m.color_saturation_mapping_flag[w]);
  if (m.color_saturation_mapping_flag[w] != 0)
    VLOG_INFO(kFunc, "metadata(%d).color_saturation_weight(%d) = %d;\n", n, w,
              m.color_saturation_weight[w]);
}

}  // namespace

// payload must hold at least length readable bytes, and metadata must point to a record. The two
// are printed independently; nothing here checks that the record was decoded from these bytes.
void print_user_data_registered_itu_t_t35(const unsigned char* payload, unsigned short length,
                                          const HDR10PlusParsedMetaData* metadata) {
  VLOG_INFO(kFunc, "%% ST2094-40 dynamic metadata = ");
  // One log call per byte, each with a leading space and two digits, so a byte of 10 appears as "
  // 0A". A length of 0 leaves just the heading and the line end.
  for (int i = 0; i < length; ++i) VLOG_INFO(kFunc, " %02X", payload[i]);
  VLOG_INFO(kFunc, "\n");

  // The call's own number, printed as the signed value of its bits.
  const int n = static_cast<int>(velmora::g_metadata_print_count.fetch_add(1) + 1u);
  const HDR10PlusParsedMetaData& m = *metadata;

  VLOG_INFO(kFunc, "metadata(%d).itu_t_t35_country_code = %d;\n", n, m.itu_t_t35_country_code);
  VLOG_INFO(kFunc, "metadata(%d).itu_t_t35_terminal_provider_code = %d;\n", n,
            m.itu_t_t35_terminal_provider_code);
  VLOG_INFO(kFunc, "metadata(%d).itu_t_t35_terminal_provider_oriented_code = %d;\n", n,
            m.itu_t_t35_terminal_provider_oriented_code);
  VLOG_INFO(kFunc, "metadata(%d).application_identifier = %d;\n", n, m.application_identifier);
  VLOG_INFO(kFunc, "metadata(%d).application_version = %d;\n", n, m.application_version);
  VLOG_INFO(kFunc, "metadata(%d).num_windows = %d;\n", n, m.num_windows);

  // Used by all three window loops, so they agree on the cut. A stored count of 5 gives 3 here,
  // and 0 prints no window at all.
  const int windows = walk_limit(m.num_windows, kWindows);
  // Starts at 1 because window 0 is the whole picture and has no geometry of its own in the
  // syntax. With num_windows at 1 nothing is printed here.
  for (int w = 1; w < windows; ++w) print_window_geometry(n, w, m);

  VLOG_INFO(kFunc, "metadata(%d).targeted_system_display_maximum_luminance = %d;\n", n,
            static_cast<int>(m.targeted_system_display_maximum_luminance));
  VLOG_INFO(kFunc, "metadata(%d).targeted_system_display_actual_peak_luminance_flag = %d;\n", n,
            m.targeted_system_display_actual_peak_luminance_flag);
  // A flag of 0 also suppresses the matrix's row and column count lines.
  if (m.targeted_system_display_actual_peak_luminance_flag != 0) print_targeted_matrix(n, m);

  for (int w = 0; w < windows; ++w) print_window_statistics(n, w, m);

  VLOG_INFO(kFunc, "metadata(%d).mastering_display_actual_peak_luminance_flag = %d;\n", n,
            m.mastering_display_actual_peak_luminance_flag);
  if (m.mastering_display_actual_peak_luminance_flag != 0) print_mastering_matrix(n, m);

  // Kept apart from the statistics loop because the mastering display fields come between the two
  // in the syntax; merging the loops would change the line order.
  for (int w = 0; w < windows; ++w) print_window_tone_mapping(n, w, m);
}
