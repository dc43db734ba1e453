// ITU-T T.35 header and SMPTE ST 2094-40 syntax into HDR10PlusParsedMetaData.
//
// Elements are read in the standard's order and widths. The only test is
// that the payload still holds the next element: a payload that ends early
// stops the decode with -22 at that element, the elements before it stored
// and nothing after it touched. No header code or range is checked.

#include <cstdint>

#include "metadata/bit_fifo_take.h"
#include "velmora/metadata.h"
#include "velmora/status.h"

namespace {

constexpr int32_t kTruncated = velmora::kInvalidArgument;
constexpr int kMatrixSide = 25;      // rows and columns the record holds

// The decode's bit reader: a copy of the payload, released on every path.
class PayloadBits {
 public:
  PayloadBits(const unsigned char* payload, unsigned short length) {
    bit_fifo_initialize(&fifo_, payload, length);
  }
  ~PayloadBits() { bit_fifo_free(&fifo_); }
  PayloadBits(const PayloadBits&) = delete;
  PayloadBits& operator=(const PayloadBits&) = delete;

  // Reads one element of `bits` bits into *field; false, with nothing
  // stored or consumed, when fewer bits remain. Every width fits its field.
  template <typename Field>
  bool read(int bits, Field* field) {
    if (velmora::bit_fifo_short_of(&fifo_, bits)) return false;  // bit_fifo_depth_failure()
    *field = static_cast<Field>(velmora::bit_fifo_take(&fifo_, bits));
    return true;
  }

 private:
  bit_fifo_s fifo_{};
};

bool read_header(PayloadBits& in, HDR10PlusParsedMetaData* m) {
  return in.read(8, &m->itu_t_t35_country_code) &&
         in.read(16, &m->itu_t_t35_terminal_provider_code) &&
         in.read(16, &m->itu_t_t35_terminal_provider_oriented_code) &&
         in.read(8, &m->application_identifier) && in.read(8, &m->application_version) &&
         in.read(2, &m->num_windows);
}

// The elliptical selector of window 1 or 2: 153 bits.
bool read_window_geometry(PayloadBits& in, int w, HDR10PlusParsedMetaData* m) {
  return in.read(16, &m->window_upper_left_corner_x[w]) &&
         in.read(16, &m->window_upper_left_corner_y[w]) &&
         in.read(16, &m->window_lower_right_corner_x[w]) &&
         in.read(16, &m->window_lower_right_corner_y[w]) &&
         in.read(16, &m->center_of_ellipse_x[w]) && in.read(16, &m->center_of_ellipse_y[w]) &&
         in.read(8, &m->rotation_angle[w]) &&
         in.read(16, &m->semimajor_axis_internal_ellipse[w]) &&
         in.read(16, &m->semimajor_axis_external_ellipse[w]) &&
         in.read(16, &m->semiminor_axis_external_ellipse[w]) &&
         in.read(1, &m->overlap_process_option[w]);
}

// A peak-luminance matrix: 5-bit row and column counts (0..31, stored as
// read), then rows x columns 4-bit entries row by row. The record holds
// 25 x 25 entries: the ones outside that area are still read, so that the
// elements after the matrix are taken from where the payload puts them,
// but they are not stored.
bool read_peak_matrix(PayloadBits& in, uint8_t* num_rows, uint8_t* num_cols,
                      uint8_t (&matrix)[kMatrixSide][kMatrixSide]) {
  uint8_t rows = 0;
  uint8_t cols = 0;
  if (!in.read(5, &rows)) return false;
  *num_rows = rows;
  if (!in.read(5, &cols)) return false;
  *num_cols = cols;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      uint8_t entry = 0;
      if (!in.read(4, &entry)) return false;
      if (r < kMatrixSide && c < kMatrixSide) matrix[r][c] = entry;
    }
  }
  return true;
}

// Scene statistics of window w: 82 bits plus 24 per distribution entry.
bool read_window_statistics(PayloadBits& in, int w, HDR10PlusParsedMetaData* m) {
  for (int k = 0; k < 3; ++k)
    if (!in.read(17, &m->maxscl[w][k])) return false;
  if (!in.read(17, &m->average_maxrgb[w])) return false;
  uint8_t count = 0;  // 4 bits: never more than the 15 entries of the lists
  if (!in.read(4, &count)) return false;
  m->num_distribution_maxrgb_percentiles[w] = count;
  for (int i = 0; i < count; ++i) {
    if (!in.read(7, &m->distribution_maxrgb_percentages[w][i]) ||
        !in.read(17, &m->distribution_maxrgb_percentiles[w][i]))
      return false;
  }
  return in.read(10, &m->fraction_bright_pixels[w]);
}

// Tone curve and colour saturation of window w.
bool read_window_tone_mapping(PayloadBits& in, int w, HDR10PlusParsedMetaData* m) {
  uint8_t tone_mapping = 0;
  if (!in.read(1, &tone_mapping)) return false;
  m->tone_mapping_flag[w] = tone_mapping;
  if (tone_mapping != 0) {
    if (!in.read(12, &m->knee_point_x[w]) || !in.read(12, &m->knee_point_y[w])) return false;
    uint8_t anchors = 0;  // 4 bits: never more than the 15 entries of the list
    if (!in.read(4, &anchors)) return false;
    m->num_bezier_curve_anchors[w] = anchors;
    for (int i = 0; i < anchors; ++i)
      if (!in.read(10, &m->bezier_curve_anchors[w][i])) return false;
  }
  uint8_t saturation = 0;
  if (!in.read(1, &saturation)) return false;
  m->color_saturation_mapping_flag[w] = saturation;
  return saturation == 0 || in.read(6, &m->color_saturation_weight[w]);
}

bool read_payload(PayloadBits& in, HDR10PlusParsedMetaData* m) {
  if (!read_header(in, m)) return false;
  const int windows = m->num_windows;  // 2 bits: 0..3, one slot each

  for (int w = 1; w < windows; ++w)
    if (!read_window_geometry(in, w, m)) return false;

  if (!in.read(27, &m->targeted_system_display_maximum_luminance)) return false;
  uint8_t targeted = 0;
  if (!in.read(1, &targeted)) return false;
  m->targeted_system_display_actual_peak_luminance_flag = targeted;
  if (targeted != 0 &&
      !read_peak_matrix(in, &m->num_rows_targeted_system_display_actual_peak_luminance,
                        &m->num_cols_targeted_system_display_actual_peak_luminance,
                        m->targeted_system_display_actual_peak_luminance))
    return false;

  for (int w = 0; w < windows; ++w)
    if (!read_window_statistics(in, w, m)) return false;

  uint8_t mastering = 0;
  if (!in.read(1, &mastering)) return false;
  m->mastering_display_actual_peak_luminance_flag = mastering;
  if (mastering != 0 &&
      !read_peak_matrix(in, &m->num_rows_mastering_display_actual_peak_luminance,
                        &m->num_cols_mastering_display_actual_peak_luminance,
                        m->mastering_display_actual_peak_luminance))
    return false;

  for (int w = 0; w < windows; ++w)
    if (!read_window_tone_mapping(in, w, m)) return false;
  return true;
}

}  // namespace

int32_t decode_user_data_registered_itu_t_t35(const unsigned char* payload, unsigned short length,
                                              HDR10PlusParsedMetaData* metadata) {
  PayloadBits in(payload, length);
  return read_payload(in, metadata) ? 0 : kTruncated;
}
