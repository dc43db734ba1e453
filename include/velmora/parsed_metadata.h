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
  // ITU-T T.35 country code, 8 bits: 0..255 (0xB5, United States, for this
  // metadata). 0xFF is not followed by an extension byte here.
  uint8_t itu_t_t35_country_code;
  uint8_t pad0;
  // T.35 terminal provider code, 16 bits: 0..65535 (0x003C for this metadata).
  uint16_t itu_t_t35_terminal_provider_code;
  // Provider-oriented code, 16 bits: 0..65535 (0x0001 for this metadata).
  uint16_t itu_t_t35_terminal_provider_oriented_code;
  // ST 2094 application identifier, 8 bits: 0..255 (4 for ST 2094-40).
  uint8_t application_identifier;
  // Version of the application's syntax, 8 bits: 0..255 (0 or 1 in use).
  uint8_t application_version;
  // Number of processing windows, 2 bits: 0..3 as read (1..3 valid). Window 0
  // is the whole picture; windows 1 and 2 are elliptical selections in it.
  uint8_t num_windows;
  uint8_t pad1;
  // Geometry of windows 1 and 2 (slot 0 is never written): the window's
  // upper-left and lower-right corners as pixel coordinates of the picture,
  // 16 bits each: 0..65535 (0..width - 1 and 0..height - 1 valid).
  uint16_t window_upper_left_corner_x[3];
  uint16_t window_upper_left_corner_y[3];
  uint16_t window_lower_right_corner_x[3];
  uint16_t window_lower_right_corner_y[3];
  // Centre of the window's two concentric ellipses, pixel coordinates, 16
  // bits each: 0..65535 (0..width - 1 and 0..height - 1 valid).
  uint16_t center_of_ellipse_x[3];
  uint16_t center_of_ellipse_y[3];
  // Clockwise rotation of the ellipses from the x axis, whole degrees, 8
  // bits: 0..255 (0..180 valid).
  uint8_t rotation_angle[3];
  uint8_t pad2;
  // Semi-major axis of the internal ellipse, semi-major and semi-minor axes
  // of the external ellipse, in pixels, 16 bits each: 0..65535 (1..65535
  // valid; the external semi-major axis is at least the internal one).
  uint16_t semimajor_axis_internal_ellipse[3];
  uint16_t semimajor_axis_external_ellipse[3];
  uint16_t semiminor_axis_external_ellipse[3];
  // How overlapping windows combine, 1 bit: 0 weighted averaging, 1 layering.
  uint8_t overlap_process_option[3];
  uint8_t pad3;
  // Nominal peak of the display the metadata was made for, whole cd/m2, 27
  // bits: 0..134217727 (0..10000 valid; 0 when no target is given).
  uint32_t targeted_system_display_maximum_luminance;
  // 1 bit: the targeted-display matrix below is present (0 in conforming
  // streams; 1 is reserved).
  uint8_t targeted_system_display_actual_peak_luminance_flag;
  // Matrix dimensions, 5 bits each, stored as read: 0..31 (2..25 valid). The
  // matrix holds 25 x 25 entries; a walk by these counts stops at 25.
  uint8_t num_rows_targeted_system_display_actual_peak_luminance;
  uint8_t num_cols_targeted_system_display_actual_peak_luminance;
  // Normalised actual peak luminance of the targeted display over a grid of
  // picture regions, 4 bits per entry: 0..15 in steps of 1/15. Row-major,
  // entry (r, c) at 25 * r + c.
  uint8_t targeted_system_display_actual_peak_luminance[25][25];
  // Per window, the maxima of linear R, G and B in the scene, 17 bits each:
  // 0..131071 in steps of 0.00001 of 10000 cd/m2 (0.1 cd/m2 per step;
  // 0..100000 valid).
  uint32_t maxscl[3][3];
  // Average of the linear maxRGB of the window, 17 bits: 0..131071, on the
  // scale of maxscl.
  uint32_t average_maxrgb[3];
  // Entries used in the two distribution lists, 4 bits: 0..15.
  uint8_t num_distribution_maxrgb_percentiles[3];
  // Percentage of each distribution entry, 7 bits: 0..127 whole percent
  // (0..100 valid).
  uint8_t distribution_maxrgb_percentages[3][15];
  // Linear maxRGB at each entry's percentage, 17 bits: 0..131071, on the
  // scale of maxscl.
  uint32_t distribution_maxrgb_percentiles[3][15];
  // Fraction of the window's selected pixels that hold the scene's brightest
  // pixels, 10 bits: 0..1023 in steps of 0.001 (0..1000 valid).
  uint16_t fraction_bright_pixels[3];
  // 1 bit: the mastering-display matrix below is present (0 in conforming
  // streams; 1 is reserved).
  uint8_t mastering_display_actual_peak_luminance_flag;
  // Matrix dimensions, 5 bits each, stored as read: 0..31 (2..25 valid). The
  // matrix holds 25 x 25 entries; a walk by these counts stops at 25.
  uint8_t num_rows_mastering_display_actual_peak_luminance;
  uint8_t num_cols_mastering_display_actual_peak_luminance;
  // Normalised actual peak luminance of the mastering display over a grid of
  // picture regions, 4 bits per entry: 0..15 in steps of 1/15. Row-major,
  // entry (r, c) at 25 * r + c.
  uint8_t mastering_display_actual_peak_luminance[25][25];
  // 1 bit: the window carries a tone curve (knee point and Bezier anchors).
  uint8_t tone_mapping_flag[3];
  uint8_t pad4;
  // Knee point, where the curve's linear part meets its Bezier part, 12 bits
  // each: 0..4095 in steps of 1/4095 of the curve's input and output range.
  uint16_t knee_point_x[3];
  uint16_t knee_point_y[3];
  // Inner Bezier anchors in use, 4 bits: 0..15 (the curve's order less 1).
  uint8_t num_bezier_curve_anchors[3];
  uint8_t pad5;
  // Inner Bezier anchors, 10 bits each: 0..1023 in steps of 1/1023.
  uint16_t bezier_curve_anchors[3][15];
  // 1 bit: a colour saturation weight follows (0 in conforming streams).
  uint8_t color_saturation_mapping_flag[3];
  // Colour saturation gain, 6 bits: 0..63 in steps of 1/8 (8 is unity).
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
