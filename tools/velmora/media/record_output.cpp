#include "media/record_output.h"

#include <algorithm>
#include <iomanip>
#include <string>

namespace velmora_cli {

namespace {

using nlohmann::ordered_json;

template <typename T, size_t N>
ordered_json list(const T (&values)[N], size_t count = N) {
  ordered_json a = ordered_json::array();
  for (size_t i = 0; i < count && i < N; ++i) a.push_back(values[i]);
  return a;
}

template <typename T, size_t R, size_t C>
ordered_json rows(const T (&values)[R][C]) {
  ordered_json a = ordered_json::array();
  for (size_t r = 0; r < R; ++r) a.push_back(list(values[r]));
  return a;
}

ordered_json matrix(const uint8_t (&m)[25][25], unsigned rows_announced, unsigned cols_announced) {
  ordered_json a = ordered_json::array();
  const unsigned rows_n = std::min(rows_announced, 25u), cols_n = std::min(cols_announced, 25u);
  for (unsigned r = 0; r < rows_n; ++r) a.push_back(list(m[r], cols_n));
  return a;
}

void line(std::ostream& out, const std::string& name, const std::string& value) {
  out << "  " << std::left << std::setw(56) << name << value << "\n";
}

template <typename T>
std::string joined(const T* values, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(values[i]);
  return count == 0 ? "-" : text;
}

std::string indexed(const char* name, unsigned w) { return std::string(name) + "[" + std::to_string(w) + "]"; }

void matrix_lines(std::ostream& out, const char* name, const uint8_t (&m)[25][25], unsigned rows_n,
                  unsigned cols_n) {
  for (unsigned r = 0; r < std::min(rows_n, 25u); ++r)
    line(out, indexed(name, r), joined(m[r], std::min(cols_n, 25u)));
}

}  // namespace

ordered_json record_to_json(const HDR10PlusParsedMetaData& m) {
  ordered_json j;
  j["itu_t_t35_country_code"] = m.itu_t_t35_country_code;
  j["itu_t_t35_terminal_provider_code"] = m.itu_t_t35_terminal_provider_code;
  j["itu_t_t35_terminal_provider_oriented_code"] = m.itu_t_t35_terminal_provider_oriented_code;
  j["application_identifier"] = m.application_identifier;
  j["application_version"] = m.application_version;
  j["num_windows"] = m.num_windows;
  j["window_upper_left_corner_x"] = list(m.window_upper_left_corner_x);
  j["window_upper_left_corner_y"] = list(m.window_upper_left_corner_y);
  j["window_lower_right_corner_x"] = list(m.window_lower_right_corner_x);
  j["window_lower_right_corner_y"] = list(m.window_lower_right_corner_y);
  j["center_of_ellipse_x"] = list(m.center_of_ellipse_x);
  j["center_of_ellipse_y"] = list(m.center_of_ellipse_y);
  j["rotation_angle"] = list(m.rotation_angle);
  j["semimajor_axis_internal_ellipse"] = list(m.semimajor_axis_internal_ellipse);
  j["semimajor_axis_external_ellipse"] = list(m.semimajor_axis_external_ellipse);
  j["semiminor_axis_external_ellipse"] = list(m.semiminor_axis_external_ellipse);
  j["overlap_process_option"] = list(m.overlap_process_option);
  j["targeted_system_display_maximum_luminance"] = m.targeted_system_display_maximum_luminance;
  j["targeted_system_display_actual_peak_luminance_flag"] = m.targeted_system_display_actual_peak_luminance_flag;
  j["num_rows_targeted_system_display_actual_peak_luminance"] =
      m.num_rows_targeted_system_display_actual_peak_luminance;
  j["num_cols_targeted_system_display_actual_peak_luminance"] =
      m.num_cols_targeted_system_display_actual_peak_luminance;
  j["targeted_system_display_actual_peak_luminance"] =
      matrix(m.targeted_system_display_actual_peak_luminance,
             m.num_rows_targeted_system_display_actual_peak_luminance,
             m.num_cols_targeted_system_display_actual_peak_luminance);
  j["maxscl"] = rows(m.maxscl);
  j["average_maxrgb"] = list(m.average_maxrgb);
  j["num_distribution_maxrgb_percentiles"] = list(m.num_distribution_maxrgb_percentiles);
  j["distribution_maxrgb_percentages"] = rows(m.distribution_maxrgb_percentages);
  j["distribution_maxrgb_percentiles"] = rows(m.distribution_maxrgb_percentiles);
  j["fraction_bright_pixels"] = list(m.fraction_bright_pixels);
  j["mastering_display_actual_peak_luminance_flag"] = m.mastering_display_actual_peak_luminance_flag;
  j["num_rows_mastering_display_actual_peak_luminance"] = m.num_rows_mastering_display_actual_peak_luminance;
  j["num_cols_mastering_display_actual_peak_luminance"] = m.num_cols_mastering_display_actual_peak_luminance;
  j["mastering_display_actual_peak_luminance"] =
      matrix(m.mastering_display_actual_peak_luminance, m.num_rows_mastering_display_actual_peak_luminance,
             m.num_cols_mastering_display_actual_peak_luminance);
  j["tone_mapping_flag"] = list(m.tone_mapping_flag);
  j["knee_point_x"] = list(m.knee_point_x);
  j["knee_point_y"] = list(m.knee_point_y);
  j["num_bezier_curve_anchors"] = list(m.num_bezier_curve_anchors);
  j["bezier_curve_anchors"] = rows(m.bezier_curve_anchors);
  j["color_saturation_mapping_flag"] = list(m.color_saturation_mapping_flag);
  j["color_saturation_weight"] = list(m.color_saturation_weight);
  return j;
}

void write_record_table(std::ostream& out, const HDR10PlusParsedMetaData& m) {
  auto num = [](unsigned v) { return std::to_string(v); };
  line(out, "itu_t_t35_country_code", num(m.itu_t_t35_country_code));
  line(out, "itu_t_t35_terminal_provider_code", num(m.itu_t_t35_terminal_provider_code));
  line(out, "itu_t_t35_terminal_provider_oriented_code", num(m.itu_t_t35_terminal_provider_oriented_code));
  line(out, "application_identifier", num(m.application_identifier));
  line(out, "application_version", num(m.application_version));
  line(out, "num_windows", num(m.num_windows));
  const unsigned windows = std::min<unsigned>(m.num_windows, 3);
  for (unsigned w = 1; w < windows; ++w) {
    line(out, indexed("window_upper_left_corner_x", w), num(m.window_upper_left_corner_x[w]));
    line(out, indexed("window_upper_left_corner_y", w), num(m.window_upper_left_corner_y[w]));
    line(out, indexed("window_lower_right_corner_x", w), num(m.window_lower_right_corner_x[w]));
    line(out, indexed("window_lower_right_corner_y", w), num(m.window_lower_right_corner_y[w]));
    line(out, indexed("center_of_ellipse_x", w), num(m.center_of_ellipse_x[w]));
    line(out, indexed("center_of_ellipse_y", w), num(m.center_of_ellipse_y[w]));
    line(out, indexed("rotation_angle", w), num(m.rotation_angle[w]));
    line(out, indexed("semimajor_axis_internal_ellipse", w), num(m.semimajor_axis_internal_ellipse[w]));
    line(out, indexed("semimajor_axis_external_ellipse", w), num(m.semimajor_axis_external_ellipse[w]));
    line(out, indexed("semiminor_axis_external_ellipse", w), num(m.semiminor_axis_external_ellipse[w]));
    line(out, indexed("overlap_process_option", w), num(m.overlap_process_option[w]));
  }
  line(out, "targeted_system_display_maximum_luminance", num(m.targeted_system_display_maximum_luminance));
  line(out, "targeted_system_display_actual_peak_luminance_flag",
       num(m.targeted_system_display_actual_peak_luminance_flag));
  if (m.targeted_system_display_actual_peak_luminance_flag) {
    line(out, "num_rows_targeted_system_display_actual_peak_luminance",
         num(m.num_rows_targeted_system_display_actual_peak_luminance));
    line(out, "num_cols_targeted_system_display_actual_peak_luminance",
         num(m.num_cols_targeted_system_display_actual_peak_luminance));
    matrix_lines(out, "targeted_system_display_actual_peak_luminance",
                 m.targeted_system_display_actual_peak_luminance,
                 m.num_rows_targeted_system_display_actual_peak_luminance,
                 m.num_cols_targeted_system_display_actual_peak_luminance);
  }
  for (unsigned w = 0; w < windows; ++w) {
    line(out, indexed("maxscl", w), joined(m.maxscl[w], 3));
    line(out, indexed("average_maxrgb", w), num(m.average_maxrgb[w]));
    const unsigned count = std::min<unsigned>(m.num_distribution_maxrgb_percentiles[w], 15);
    line(out, indexed("num_distribution_maxrgb_percentiles", w), num(m.num_distribution_maxrgb_percentiles[w]));
    line(out, indexed("distribution_maxrgb_percentages", w), joined(m.distribution_maxrgb_percentages[w], count));
    line(out, indexed("distribution_maxrgb_percentiles", w), joined(m.distribution_maxrgb_percentiles[w], count));
    line(out, indexed("fraction_bright_pixels", w), num(m.fraction_bright_pixels[w]));
  }
  line(out, "mastering_display_actual_peak_luminance_flag", num(m.mastering_display_actual_peak_luminance_flag));
  if (m.mastering_display_actual_peak_luminance_flag) {
    line(out, "num_rows_mastering_display_actual_peak_luminance",
         num(m.num_rows_mastering_display_actual_peak_luminance));
    line(out, "num_cols_mastering_display_actual_peak_luminance",
         num(m.num_cols_mastering_display_actual_peak_luminance));
    matrix_lines(out, "mastering_display_actual_peak_luminance", m.mastering_display_actual_peak_luminance,
                 m.num_rows_mastering_display_actual_peak_luminance,
                 m.num_cols_mastering_display_actual_peak_luminance);
  }
  for (unsigned w = 0; w < windows; ++w) {
    line(out, indexed("tone_mapping_flag", w), num(m.tone_mapping_flag[w]));
    if (m.tone_mapping_flag[w]) {
      line(out, indexed("knee_point_x", w), num(m.knee_point_x[w]));
      line(out, indexed("knee_point_y", w), num(m.knee_point_y[w]));
      line(out, indexed("num_bezier_curve_anchors", w), num(m.num_bezier_curve_anchors[w]));
      line(out, indexed("bezier_curve_anchors", w),
           joined(m.bezier_curve_anchors[w], std::min<unsigned>(m.num_bezier_curve_anchors[w], 15)));
    }
    line(out, indexed("color_saturation_mapping_flag", w), num(m.color_saturation_mapping_flag[w]));
    if (m.color_saturation_mapping_flag[w])
      line(out, indexed("color_saturation_weight", w), num(m.color_saturation_weight[w]));
  }
}

}  // namespace velmora_cli
