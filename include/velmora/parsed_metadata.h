// One frame's decoded SMPTE ST 2094-40 dynamic metadata.
//
// The record is handed to the separately built OOTF module, so its layout is
// a wire format: 1732 bytes, little-endian, natural alignment, every offset
// below pinned by a static_assert. Every field is the unsigned code exactly
// as read from the payload (no scaling, no range check); a field is written
// only when its syntax element is present, so callers zero-fill the record
// before decoding. "[3]" marks one slot per processing window (window 0 is
// the whole picture); "[3][15]" a list of up to 15 entries per window.
#ifndef VELMORA_PARSED_METADATA_H
#define VELMORA_PARSED_METADATA_H

#include <cstddef>
#include <cstdint>

struct HDR10PlusParsedMetaData {
  // ITU-T T.35 country code, 8 bits (0xB5 for HDR10+).
  uint8_t itu_t_t35_country_code;
  uint8_t pad0;
  // T.35 terminal provider code, 16 bits (0x003C for HDR10+).
  uint16_t itu_t_t35_terminal_provider_code;
  // Provider-oriented code, 16 bits (0x0001 for HDR10+).
  uint16_t itu_t_t35_terminal_provider_oriented_code;
  // ST 2094 application identifier, 8 bits (4: ST 2094-40).
  uint8_t application_identifier;
  // Application version, 8 bits (0 or 1 in use).
  uint8_t application_version;
  // Number of processing windows, 2 bits: 0..3 as read (1..3 valid).
  uint8_t num_windows;
  uint8_t pad1;
  // Geometry of windows 1 and 2 (slot 0 is never written). Corners in
  // pixels, 16 bits each.
  uint16_t window_upper_left_corner_x[3];
  uint16_t window_upper_left_corner_y[3];
  uint16_t window_lower_right_corner_x[3];
  uint16_t window_lower_right_corner_y[3];
  // Centre of the window's ellipses, pixels, 16 bits.
  uint16_t center_of_ellipse_x[3];
  uint16_t center_of_ellipse_y[3];
  // Ellipse rotation, 8 bits: 0..180 degrees.
  uint8_t rotation_angle[3];
  uint8_t pad2;
  // Ellipse axes, pixels, 16 bits each.
  uint16_t semimajor_axis_internal_ellipse[3];
  uint16_t semimajor_axis_external_ellipse[3];
  uint16_t semiminor_axis_external_ellipse[3];
  // Overlap processing, 1 bit: 0 weighted, 1 layering.
  uint8_t overlap_process_option[3];
  uint8_t pad3;
  // Peak of the display the metadata was made for, whole cd/m2, 27 bits
  // (0..10000 valid; 0 when no target is given).
  uint32_t targeted_system_display_maximum_luminance;
  // 1 bit: the targeted-display matrix below is present.
  uint8_t targeted_system_display_actual_peak_luminance_flag;
  // Matrix dimensions, 5 bits each, stored as read (0..31; 2..25 valid).
  uint8_t num_rows_targeted_system_display_actual_peak_luminance;
  uint8_t num_cols_targeted_system_display_actual_peak_luminance;
  // Normalised actual peak luminance of the targeted display, 4 bits per
  // entry; row-major, entry (r, c) at 25 * r + c.
  uint8_t targeted_system_display_actual_peak_luminance[25][25];
  // Per window, the R, G and B maxima, 17 bits each, in steps of 0.00001 of
  // 10000 cd/m2 (0.1 cd/m2 per step; 0..100000 valid).
  uint32_t maxscl[3][3];
  // Average maxRGB of the window, 17 bits, same scale as maxscl.
  uint32_t average_maxrgb[3];
  // Entries used in the two distribution lists, 4 bits: 0..15.
  uint8_t num_distribution_maxrgb_percentiles[3];
  // Percentage of each distribution entry, 7 bits, whole percent (0..100).
  uint8_t distribution_maxrgb_percentages[3][15];
  // maxRGB percentile of each entry, 17 bits, same scale as maxscl.
  uint32_t distribution_maxrgb_percentiles[3][15];
  // Fraction of bright pixels, 10 bits, in steps of 1/1023.
  uint16_t fraction_bright_pixels[3];
  // 1 bit: the mastering-display matrix below is present.
  uint8_t mastering_display_actual_peak_luminance_flag;
  // Matrix dimensions, 5 bits each, stored as read (0..31; 2..25 valid).
  uint8_t num_rows_mastering_display_actual_peak_luminance;
  uint8_t num_cols_mastering_display_actual_peak_luminance;
  // Normalised actual peak luminance of the mastering display, 4 bits per
  // entry; row-major, entry (r, c) at 25 * r + c.
  uint8_t mastering_display_actual_peak_luminance[25][25];
  // 1 bit: the window carries a knee point and Bezier anchors.
  uint8_t tone_mapping_flag[3];
  uint8_t pad4;
  // Knee point, 12 bits each, in steps of 1/4095 of the curve's range.
  uint16_t knee_point_x[3];
  uint16_t knee_point_y[3];
  // Inner Bezier anchors in use, 4 bits: 0..15.
  uint8_t num_bezier_curve_anchors[3];
  uint8_t pad5;
  // Bezier anchors, 10 bits each, in steps of 1/1023.
  uint16_t bezier_curve_anchors[3][15];
  // 1 bit: a colour saturation weight follows.
  uint8_t color_saturation_mapping_flag[3];
  // Colour saturation weight, 6 bits, in steps of 1/8 (0..63).
  uint8_t color_saturation_weight[3];
  uint8_t pad6[2];
};

#define VELMORA_RECORD_AT(field, offset)                                  \
  static_assert(offsetof(HDR10PlusParsedMetaData, field) == (offset), \
                "HDR10PlusParsedMetaData: " #field)
VELMORA_RECORD_AT(itu_t_t35_country_code, 0);
VELMORA_RECORD_AT(itu_t_t35_terminal_provider_code, 2);
VELMORA_RECORD_AT(itu_t_t35_terminal_provider_oriented_code, 4);
VELMORA_RECORD_AT(application_identifier, 6);
VELMORA_RECORD_AT(application_version, 7);
VELMORA_RECORD_AT(num_windows, 8);
VELMORA_RECORD_AT(window_upper_left_corner_x, 10);
VELMORA_RECORD_AT(window_upper_left_corner_y, 16);
VELMORA_RECORD_AT(window_lower_right_corner_x, 22);
VELMORA_RECORD_AT(window_lower_right_corner_y, 28);
VELMORA_RECORD_AT(center_of_ellipse_x, 34);
VELMORA_RECORD_AT(center_of_ellipse_y, 40);
VELMORA_RECORD_AT(rotation_angle, 46);
VELMORA_RECORD_AT(semimajor_axis_internal_ellipse, 50);
VELMORA_RECORD_AT(semimajor_axis_external_ellipse, 56);
VELMORA_RECORD_AT(semiminor_axis_external_ellipse, 62);
VELMORA_RECORD_AT(overlap_process_option, 68);
VELMORA_RECORD_AT(targeted_system_display_maximum_luminance, 72);
VELMORA_RECORD_AT(targeted_system_display_actual_peak_luminance_flag, 76);
VELMORA_RECORD_AT(num_rows_targeted_system_display_actual_peak_luminance, 77);
VELMORA_RECORD_AT(num_cols_targeted_system_display_actual_peak_luminance, 78);
VELMORA_RECORD_AT(targeted_system_display_actual_peak_luminance, 79);
VELMORA_RECORD_AT(maxscl, 704);
VELMORA_RECORD_AT(average_maxrgb, 740);
VELMORA_RECORD_AT(num_distribution_maxrgb_percentiles, 752);
VELMORA_RECORD_AT(distribution_maxrgb_percentages, 755);
VELMORA_RECORD_AT(distribution_maxrgb_percentiles, 800);
VELMORA_RECORD_AT(fraction_bright_pixels, 980);
VELMORA_RECORD_AT(mastering_display_actual_peak_luminance_flag, 986);
VELMORA_RECORD_AT(num_rows_mastering_display_actual_peak_luminance, 987);
VELMORA_RECORD_AT(num_cols_mastering_display_actual_peak_luminance, 988);
VELMORA_RECORD_AT(mastering_display_actual_peak_luminance, 989);
VELMORA_RECORD_AT(tone_mapping_flag, 1614);
VELMORA_RECORD_AT(knee_point_x, 1618);
VELMORA_RECORD_AT(knee_point_y, 1624);
VELMORA_RECORD_AT(num_bezier_curve_anchors, 1630);
VELMORA_RECORD_AT(bezier_curve_anchors, 1634);
VELMORA_RECORD_AT(color_saturation_mapping_flag, 1724);
VELMORA_RECORD_AT(color_saturation_weight, 1727);
#undef VELMORA_RECORD_AT
static_assert(sizeof(HDR10PlusParsedMetaData) == 1732, "HDR10PlusParsedMetaData size");
static_assert(alignof(HDR10PlusParsedMetaData) == 4, "HDR10PlusParsedMetaData alignment");

#endif  // VELMORA_PARSED_METADATA_H
