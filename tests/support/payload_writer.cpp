/*
 * Builds HDR10+ metadata payloads bit by bit, together with what a parser should make of them.
 * While encoding, each element is noted with its name, the bit position where it ends and a
 * function that stores its value in a parsed record. Replaying those notes up to a given length
 * yields the expected record for a payload cut short there. The generators at the end fill the
 * input fields from a seeded random engine, so one seed gives the same payload everywhere.
 */
#include "support/payload_writer.h"

#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace velmora_test {

namespace {

class Writer {
 public:
  explicit Writer(EncodedPayload* out) : out_(out) {}

  // Appends the low bits of value, most significant first, and notes the element. For example, 5
  // in 3 bits at bit position 6 sets 0x02 in the current byte, leaves its last bit clear and opens
  // a new byte with 0x80.
  void put(const std::string& name, int bits, uint32_t value,
           std::function<void(HDR10PlusParsedMetaData&)> store) {
    // Rejects a value that would lose high bits: 4 in 2 bits leaves 4 >> 2 = 1 and throws. The
    // test for 32 comes first because shifting a 32-bit value by 32 is undefined.
    if (bits < 32 && value >> bits != 0)
      throw std::invalid_argument(name + " does not fit in " + std::to_string(bits) + " bits");
    for (int b = bits - 1; b >= 0; --b) {
      if (out_->bits % 8 == 0) out_->bytes.push_back(0);
      if ((value >> b) & 1u) out_->bytes.back() |= static_cast<uint8_t>(0x80u >> (out_->bits % 8));
      ++out_->bits;
    }
    // The position is taken after the last bit, so it is the number of bits a reader needs to have
    // the whole element.
    out_->elements.push_back({name, out_->bits, std::move(store)});
  }

 private:
  EncodedPayload* out_;
};

// Shorthand for an element stored in one field.
#define PUT(bits, value, field)                                                   \
  do {                                                                            \
    const auto v_ = (value);                                                      \
    w.put(#field, bits, v_, [=](HDR10PlusParsedMetaData& m) {                     \
      m.field = static_cast<std::remove_reference_t<decltype(m.field)>>(v_);      \
    });                                                                           \
  } while (0)

void put_matrix(Writer& w, const char* name, const PeakMatrixFields& fields,
                uint8_t HDR10PlusParsedMetaData::*rows_field,
                uint8_t HDR10PlusParsedMetaData::*cols_field,
                uint8_t (HDR10PlusParsedMetaData::*matrix)[25][25]) {
  // Checked before anything of the matrix is written. Both dimensions go into 5 bits, so up to 31
  // x 31 can be encoded, more than the record can hold.
  if (fields.entries.size() != size_t{fields.rows} * fields.cols)
    throw std::invalid_argument(std::string(name) + ": entries do not match rows x columns");
  const std::string base(name);
  // The [=] capture copies the whole of fields, not the reference, so the stored function still
  // works after the caller's fields are gone.
  w.put("num_rows_" + base, 5, fields.rows,
        [=](HDR10PlusParsedMetaData& m) { m.*rows_field = fields.rows; });
  w.put("num_cols_" + base, 5, fields.cols,
        [=](HDR10PlusParsedMetaData& m) { m.*cols_field = fields.cols; });
  for (int r = 0; r < fields.rows; ++r) {
    for (int c = 0; c < fields.cols; ++c) {
      // Entries lie row by row: with 25 columns, row 2 column 3 is entry 53.
      const uint8_t entry = fields.entries[size_t{fields.cols} * r + c];
      // Entries beyond the record's 25 x 25 are read but kept nowhere.
      w.put(base + "(" + std::to_string(r) + "," + std::to_string(c) + ")", 4, entry,
            [=](HDR10PlusParsedMetaData& m) {
              if (r < 25 && c < 25) (m.*matrix)[r][c] = entry;
            });
    }
  }
}

}  // namespace

// The order of the PUT calls is the bit layout, so moving one changes the format. Flags and counts
// come before the data they govern, and data behind a clear flag is neither written nor checked.
EncodedPayload encode_payload(const PayloadFields& s) {
  EncodedPayload out;
  Writer w(&out);
  // PUT copies the value and the loop indices into the stored function, so it can run long after
  // the loops end. The element's name is the field text as written, such as maxscl[i][0], the same
  // for each window.
  PUT(8, s.country_code, itu_t_t35_country_code);
  PUT(16, s.provider_code, itu_t_t35_terminal_provider_code);
  PUT(16, s.provider_oriented_code, itu_t_t35_terminal_provider_oriented_code);
  PUT(8, s.application_identifier, application_identifier);
  PUT(8, s.application_version, application_version);
  PUT(2, s.num_windows, num_windows);

  // Starts at 1 because window 0 has no geometry in the payload.
  for (int i = 1; i < s.num_windows; ++i) {
    const WindowFields& g = s.windows[i];
    PUT(16, g.upper_left_x, window_upper_left_corner_x[i]);
    PUT(16, g.upper_left_y, window_upper_left_corner_y[i]);
    PUT(16, g.lower_right_x, window_lower_right_corner_x[i]);
    PUT(16, g.lower_right_y, window_lower_right_corner_y[i]);
    PUT(16, g.center_x, center_of_ellipse_x[i]);
    PUT(16, g.center_y, center_of_ellipse_y[i]);
    PUT(8, g.rotation, rotation_angle[i]);
    PUT(16, g.semimajor_internal, semimajor_axis_internal_ellipse[i]);
    PUT(16, g.semimajor_external, semimajor_axis_external_ellipse[i]);
    PUT(16, g.semiminor_external, semiminor_axis_external_ellipse[i]);
    PUT(1, g.overlap, overlap_process_option[i]);
  }

  PUT(27, s.targeted_maximum_luminance, targeted_system_display_maximum_luminance);
  PUT(1, s.targeted_flag, targeted_system_display_actual_peak_luminance_flag);
  if (s.targeted_flag != 0)
    put_matrix(w, "targeted_system_display_actual_peak_luminance", s.targeted,
               &HDR10PlusParsedMetaData::num_rows_targeted_system_display_actual_peak_luminance,
               &HDR10PlusParsedMetaData::num_cols_targeted_system_display_actual_peak_luminance,
               &HDR10PlusParsedMetaData::targeted_system_display_actual_peak_luminance);

  for (int i = 0; i < s.num_windows; ++i) {
    const WindowFields& st = s.windows[i];
    // The count is written in 4 bits, which hold at most 15.
    if (st.distribution.size() > 15) throw std::invalid_argument("more than 15 distribution entries");
    PUT(17, st.maxscl[0], maxscl[i][0]);
    PUT(17, st.maxscl[1], maxscl[i][1]);
    PUT(17, st.maxscl[2], maxscl[i][2]);
    PUT(17, st.average_maxrgb, average_maxrgb[i]);
    PUT(4, static_cast<uint32_t>(st.distribution.size()), num_distribution_maxrgb_percentiles[i]);
    for (size_t k = 0; k < st.distribution.size(); ++k) {
      PUT(7, st.distribution[k].first, distribution_maxrgb_percentages[i][k]);
      PUT(17, st.distribution[k].second, distribution_maxrgb_percentiles[i][k]);
    }
    PUT(10, st.fraction_bright_pixels, fraction_bright_pixels[i]);
  }

  PUT(1, s.mastering_flag, mastering_display_actual_peak_luminance_flag);
  if (s.mastering_flag != 0)
    put_matrix(w, "mastering_display_actual_peak_luminance", s.mastering,
               &HDR10PlusParsedMetaData::num_rows_mastering_display_actual_peak_luminance,
               &HDR10PlusParsedMetaData::num_cols_mastering_display_actual_peak_luminance,
               &HDR10PlusParsedMetaData::mastering_display_actual_peak_luminance);

  // A further pass over the windows: their curve data follows the mastering matrix instead of
  // standing next to their statistics.
  for (int i = 0; i < s.num_windows; ++i) {
    const WindowFields& t = s.windows[i];
    PUT(1, t.tone_mapping, tone_mapping_flag[i]);
    if (t.tone_mapping != 0) {
      if (t.anchors.size() > 15) throw std::invalid_argument("more than 15 anchors");
      PUT(12, t.knee_x, knee_point_x[i]);
      PUT(12, t.knee_y, knee_point_y[i]);
      PUT(4, static_cast<uint32_t>(t.anchors.size()), num_bezier_curve_anchors[i]);
      for (size_t k = 0; k < t.anchors.size(); ++k) PUT(10, t.anchors[k], bezier_curve_anchors[i][k]);
    }
    PUT(1, t.saturation, color_saturation_mapping_flag[i]);
    if (t.saturation != 0) PUT(6, t.saturation_weight, color_saturation_weight[i]);
  }
  return out;
}

#undef PUT

// Replays the stores onto a copy of before, so fields that were not reached keep their earlier
// values. With length 3, 24 bits are available: the country code ends at 8 and the provider code
// at 24, so both are stored, while the next element ends at 40 and stops the replay.
HDR10PlusParsedMetaData EncodedPayload::expected(const HDR10PlusParsedMetaData& before,
                                                 size_t length) const {
  HDR10PlusParsedMetaData m = before;
  for (const WrittenElement& e : elements) {
    // End positions only grow, so nothing after the first element that does not fit can fit
    // either.
    if (e.end_bit > 8 * length) break;
    e.store(m);
  }
  return m;
}

// Uses the same limit as expected, so it returns the element at which that replay stops, or null
// when the length covers them all. The pointer leads into elements and lasts only as long as that
// vector is left unchanged.
const WrittenElement* EncodedPayload::first_missing(size_t length) const {
  for (const WrittenElement& e : elements)
    if (e.end_bit > 8 * length) return &e;
  return nullptr;
}

namespace {

uint32_t draw(std::mt19937& rng, int bits) {
  // Masks the engine's output instead of using a standard distribution, whose results may differ
  // between libraries. For 4 bits the mask is 16 - 1 = 15; for 32 bits, 0 - 1 wraps to all ones
  // and avoids an undefined shift.
  return static_cast<uint32_t>(rng()) & ((bits >= 32 ? 0u : 1u << bits) - 1u);
}

PeakMatrixFields random_matrix(std::mt19937& rng, uint8_t rows, uint8_t cols) {
  PeakMatrixFields m;
  m.rows = rows;
  m.cols = cols;
  for (int i = 0; i < rows * cols; ++i) m.entries.push_back(static_cast<uint8_t>(draw(rng, 4)));
  return m;
}

// Sets all of a window but its tone_mapping and saturation flags, which the callers choose. The
// sequence of draws decides what a seed produces, so adding or reordering one changes the payloads
// that follow.
void fill_window(std::mt19937& rng, WindowFields& g, size_t distribution, size_t anchors) {
  g.upper_left_x = static_cast<uint16_t>(draw(rng, 16));
  g.upper_left_y = static_cast<uint16_t>(draw(rng, 16));
  g.lower_right_x = static_cast<uint16_t>(draw(rng, 16));
  g.lower_right_y = static_cast<uint16_t>(draw(rng, 16));
  g.center_x = static_cast<uint16_t>(draw(rng, 16));
  g.center_y = static_cast<uint16_t>(draw(rng, 16));
  g.rotation = static_cast<uint8_t>(draw(rng, 8));
  g.semimajor_internal = static_cast<uint16_t>(draw(rng, 16));
  g.semimajor_external = static_cast<uint16_t>(draw(rng, 16));
  g.semiminor_external = static_cast<uint16_t>(draw(rng, 16));
  g.overlap = static_cast<uint8_t>(draw(rng, 1));
  for (uint32_t& v : g.maxscl) v = draw(rng, 17);
  g.average_maxrgb = draw(rng, 17);
  g.distribution.clear();
  for (size_t k = 0; k < distribution; ++k) {
    // One draw per statement: the order of function arguments is not fixed,
    // and every architecture must build the same payloads.
    const auto percentage = static_cast<uint8_t>(draw(rng, 7));
    const uint32_t percentile = draw(rng, 17);
    g.distribution.emplace_back(percentage, percentile);
  }
  g.fraction_bright_pixels = static_cast<uint16_t>(draw(rng, 10));
  g.knee_x = static_cast<uint16_t>(draw(rng, 12));
  g.knee_y = static_cast<uint16_t>(draw(rng, 12));
  g.anchors.clear();
  for (size_t k = 0; k < anchors; ++k) g.anchors.push_back(static_cast<uint16_t>(draw(rng, 10)));
  g.saturation_weight = static_cast<uint8_t>(draw(rng, 6));
}

}  // namespace

// Turns on each optional part, with full lists and matrices that just fill the record's 25 x 25.
// That encodes to 7297 bits, or 913 bytes. Random payloads may carry larger matrices.
PayloadFields largest_payload_fields(std::mt19937& rng) {
  PayloadFields s;
  s.country_code = static_cast<uint8_t>(draw(rng, 8));
  s.provider_code = static_cast<uint16_t>(draw(rng, 16));
  s.provider_oriented_code = static_cast<uint16_t>(draw(rng, 16));
  s.application_identifier = static_cast<uint8_t>(draw(rng, 8));
  s.application_version = static_cast<uint8_t>(draw(rng, 8));
  s.num_windows = 3;
  for (WindowFields& g : s.windows) {
    fill_window(rng, g, 15, 15);
    g.tone_mapping = 1;
    g.saturation = 1;
  }
  s.targeted_maximum_luminance = draw(rng, 27);
  s.targeted_flag = 1;
  s.targeted = random_matrix(rng, 25, 25);
  s.mastering_flag = 1;
  s.mastering = random_matrix(rng, 25, 25);
  return s;
}

PayloadFields random_payload_fields(std::mt19937& rng) {
  PayloadFields s;
  s.country_code = static_cast<uint8_t>(draw(rng, 8));
  s.provider_code = static_cast<uint16_t>(draw(rng, 16));
  s.provider_oriented_code = static_cast<uint16_t>(draw(rng, 16));
  s.application_identifier = static_cast<uint8_t>(draw(rng, 8));
  s.application_version = static_cast<uint8_t>(draw(rng, 8));
  // Two bits give 0 to 3 windows; with 0, the encoder writes no window data at all.
  s.num_windows = static_cast<uint8_t>(draw(rng, 2));
  for (WindowFields& g : s.windows) {
    // Four bits give 0 to 15 entries, exactly the range the encoder accepts.
    const size_t distribution = draw(rng, 4);
    const size_t anchors = draw(rng, 4);
    fill_window(rng, g, distribution, anchors);
    g.tone_mapping = static_cast<uint8_t>(draw(rng, 1));
    g.saturation = static_cast<uint8_t>(draw(rng, 1));
  }
  s.targeted_maximum_luminance = draw(rng, 27);
  s.targeted_flag = static_cast<uint8_t>(draw(rng, 1));
  // Rows and columns are drawn in separate statements to fix their order. Five bits reach 31, so
  // some matrices go beyond the record, and a 0 in either gives an empty one.
  const auto targeted_rows = static_cast<uint8_t>(draw(rng, 5));
  const auto targeted_cols = static_cast<uint8_t>(draw(rng, 5));
  // Drawn even when the flag is 0; the encoder then leaves the matrix out.
  s.targeted = random_matrix(rng, targeted_rows, targeted_cols);
  s.mastering_flag = static_cast<uint8_t>(draw(rng, 1));
  const auto mastering_rows = static_cast<uint8_t>(draw(rng, 5));
  const auto mastering_cols = static_cast<uint8_t>(draw(rng, 5));
  s.mastering = random_matrix(rng, mastering_rows, mastering_cols);
  return s;
}

HDR10PlusParsedMetaData patterned_record() {
  HDR10PlusParsedMetaData m;
  auto* bytes = reinterpret_cast<unsigned char*>(&m);
  // Byte 0 is 0xA7 and byte 1 is 0xA7 ^ 29 = 0xBA. As 29 is odd, any 256 bytes in a row all
  // differ, so a store to the wrong place is likely to show.
  for (size_t i = 0; i < sizeof m; ++i) bytes[i] = static_cast<unsigned char>(0xA7u ^ (i * 29u));
  return m;
}

}  // namespace velmora_test
