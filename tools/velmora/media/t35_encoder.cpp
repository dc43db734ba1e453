#include "media/t35_encoder.h"

#include <string>

#include "media/bit_writer.h"

namespace velmora_media {

namespace {

class SyntaxWriter {
 public:
  void put(const char* name, uint32_t value, unsigned bits) {
    if (bits < 32 && value >> bits != 0)
      throw EncodeError(std::string(name) + " = " + std::to_string(value) + " does not fit in " +
                        std::to_string(bits) + " bits");
    out_.put(value, bits);
  }
  void put(const char* name, unsigned window, uint32_t value, unsigned bits) {
    put((std::string(name) + "[" + std::to_string(window) + "]").c_str(), value, bits);
  }
  std::vector<uint8_t> bytes() const { return out_.bytes(); }

 private:
  BitWriter out_;
};

void put_matrix(SyntaxWriter& w, const char* name, const uint8_t (&matrix)[25][25], unsigned rows,
                unsigned cols) {
  if (rows > 25 || cols > 25)
    throw EncodeError(std::string(name) + ": a " + std::to_string(rows) + " x " +
                      std::to_string(cols) + " matrix does not fit the record's 25 x 25");
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < cols; ++c) w.put(name, matrix[r][c], 4);
}

}  // namespace

std::vector<uint8_t> encode_t35_payload(const HDR10PlusParsedMetaData& m) {
  SyntaxWriter w;
  w.put("itu_t_t35_country_code", m.itu_t_t35_country_code, 8);
  w.put("itu_t_t35_terminal_provider_code", m.itu_t_t35_terminal_provider_code, 16);
  w.put("itu_t_t35_terminal_provider_oriented_code", m.itu_t_t35_terminal_provider_oriented_code, 16);
  w.put("application_identifier", m.application_identifier, 8);
  w.put("application_version", m.application_version, 8);
  w.put("num_windows", m.num_windows, 2);
  const unsigned windows = m.num_windows;
  for (unsigned i = 1; i < windows; ++i) {
    w.put("window_upper_left_corner_x", i, m.window_upper_left_corner_x[i], 16);
    w.put("window_upper_left_corner_y", i, m.window_upper_left_corner_y[i], 16);
    w.put("window_lower_right_corner_x", i, m.window_lower_right_corner_x[i], 16);
    w.put("window_lower_right_corner_y", i, m.window_lower_right_corner_y[i], 16);
    w.put("center_of_ellipse_x", i, m.center_of_ellipse_x[i], 16);
    w.put("center_of_ellipse_y", i, m.center_of_ellipse_y[i], 16);
    w.put("rotation_angle", i, m.rotation_angle[i], 8);
    w.put("semimajor_axis_internal_ellipse", i, m.semimajor_axis_internal_ellipse[i], 16);
    w.put("semimajor_axis_external_ellipse", i, m.semimajor_axis_external_ellipse[i], 16);
    w.put("semiminor_axis_external_ellipse", i, m.semiminor_axis_external_ellipse[i], 16);
    w.put("overlap_process_option", i, m.overlap_process_option[i], 1);
  }
  w.put("targeted_system_display_maximum_luminance", m.targeted_system_display_maximum_luminance, 27);
  w.put("targeted_system_display_actual_peak_luminance_flag",
        m.targeted_system_display_actual_peak_luminance_flag, 1);
  if (m.targeted_system_display_actual_peak_luminance_flag) {
    w.put("num_rows_targeted_system_display_actual_peak_luminance",
          m.num_rows_targeted_system_display_actual_peak_luminance, 5);
    w.put("num_cols_targeted_system_display_actual_peak_luminance",
          m.num_cols_targeted_system_display_actual_peak_luminance, 5);
    put_matrix(w, "targeted_system_display_actual_peak_luminance",
               m.targeted_system_display_actual_peak_luminance,
               m.num_rows_targeted_system_display_actual_peak_luminance,
               m.num_cols_targeted_system_display_actual_peak_luminance);
  }
  for (unsigned i = 0; i < windows; ++i) {
    for (unsigned c = 0; c < 3; ++c) w.put("maxscl", i, m.maxscl[i][c], 17);
    w.put("average_maxrgb", i, m.average_maxrgb[i], 17);
    const unsigned count = m.num_distribution_maxrgb_percentiles[i];
    w.put("num_distribution_maxrgb_percentiles", i, count, 4);
    for (unsigned j = 0; j < count; ++j) {
      w.put("distribution_maxrgb_percentages", i, m.distribution_maxrgb_percentages[i][j], 7);
      w.put("distribution_maxrgb_percentiles", i, m.distribution_maxrgb_percentiles[i][j], 17);
    }
    w.put("fraction_bright_pixels", i, m.fraction_bright_pixels[i], 10);
  }
  w.put("mastering_display_actual_peak_luminance_flag", m.mastering_display_actual_peak_luminance_flag, 1);
  if (m.mastering_display_actual_peak_luminance_flag) {
    w.put("num_rows_mastering_display_actual_peak_luminance",
          m.num_rows_mastering_display_actual_peak_luminance, 5);
    w.put("num_cols_mastering_display_actual_peak_luminance",
          m.num_cols_mastering_display_actual_peak_luminance, 5);
    put_matrix(w, "mastering_display_actual_peak_luminance", m.mastering_display_actual_peak_luminance,
               m.num_rows_mastering_display_actual_peak_luminance,
               m.num_cols_mastering_display_actual_peak_luminance);
  }
  for (unsigned i = 0; i < windows; ++i) {
    w.put("tone_mapping_flag", i, m.tone_mapping_flag[i], 1);
    if (m.tone_mapping_flag[i]) {
      w.put("knee_point_x", i, m.knee_point_x[i], 12);
      w.put("knee_point_y", i, m.knee_point_y[i], 12);
      const unsigned anchors = m.num_bezier_curve_anchors[i];
      w.put("num_bezier_curve_anchors", i, anchors, 4);
      for (unsigned j = 0; j < anchors; ++j) w.put("bezier_curve_anchors", i, m.bezier_curve_anchors[i][j], 10);
    }
    w.put("color_saturation_mapping_flag", i, m.color_saturation_mapping_flag[i], 1);
    if (m.color_saturation_mapping_flag[i]) w.put("color_saturation_weight", i, m.color_saturation_weight[i], 6);
  }
  return w.bytes();
}

}  // namespace velmora_media
