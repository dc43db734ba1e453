/*
 * Maps field names to accessors of the record, so that generic code can read and write a field by
 * table row, window and index. Templates on member pointers supply the accessors, and kFields
 * pairs them with each field's layout. The functions below answer from a row whether a field is
 * present, how many entries it has and which windows its part covers. Counts and flags are
 * themselves fields, found by name through record_field() and read with their own accessors. The
 * table is constant, and the record passed in holds all the changing state.
 */
#include "media/record_fields.h"

#include <cstring>
#include <type_traits>

namespace velmora_media {

namespace {

using Record = HDR10PlusParsedMetaData;

// Member is a template argument, so each instantiation is an ordinary function whose address fits
// RecordField::value. Window and index are unnamed because a field held once ignores them; callers
// may pass any.
template <auto Member>
uint32_t once(const Record& r, unsigned, unsigned) {
  return r.*Member;
}
// For a field with one value per window. The window is the array index itself, so geometry for
// window 1 is in element 1, not element 0. Nothing is bounds-checked here: callers keep w below
// kRecordWindows.
template <auto Member>
uint32_t of_window(const Record& r, unsigned w, unsigned) {
  return (r.*Member)[w];
}
// For lists and component triples, window first and entry second. The caller keeps i below the
// row's capacity, since the announced count may be larger.
template <auto Member>
uint32_t entry_of_window(const Record& r, unsigned w, unsigned i) {
  return (r.*Member)[w][i];
}
// Undoes the row * 25 + column numbering: index 27 is row 1, column 2. The stride is the full side
// of the matrix, whatever number of columns the record announces.
template <auto Member>
uint32_t matrix_entry(const Record& r, unsigned, unsigned i) {
  return (r.*Member)[i / kMatrixSide][i % kMatrixSide];
}

// The setters mirror the four readers above and take the same window and index, so a value stored
// through a row's set is read back through its value, apart from what the cast cuts off.
template <auto Member>
void set_once(Record& r, unsigned, unsigned, uint32_t v) {
  using T = std::remove_reference_t<decltype(r.*Member)>;
  // The expression r.*Member is an lvalue, so decltype yields a reference type; without
  // remove_reference the cast would try to bind a reference to v instead of converting it.
  r.*Member = static_cast<T>(v);
}
template <auto Member>
void set_of_window(Record& r, unsigned w, unsigned, uint32_t v) {
  using T = std::remove_reference_t<decltype((r.*Member)[w])>;
  (r.*Member)[w] = static_cast<T>(v);
}
template <auto Member>
void set_entry_of_window(Record& r, unsigned w, unsigned i, uint32_t v) {
  using T = std::remove_reference_t<decltype((r.*Member)[w][i])>;
  (r.*Member)[w][i] = static_cast<T>(v);
}
// Matrix entries are stored as bytes, so a wider value keeps its low eight bits: 300 becomes 44.
// The 4-bit width in the table is not enforced here.
template <auto Member>
void set_matrix_entry(Record& r, unsigned, unsigned i, uint32_t v) {
  (r.*Member)[i / kMatrixSide][i % kMatrixSide] = static_cast<uint8_t>(v);
}

using P = RecordPart;
using S = FieldShape;
// 25 x 25 = 625 slots, the capacity of both matrix rows.
constexpr size_t kMatrix = kMatrixSide * kMatrixSide;
// Each flag name is used both as its own row's name and as present_if of the rows that depend on
// it. Sharing the constant keeps the spellings equal, which the lookup by strcmp needs.
constexpr const char* kTargetFlag = "targeted_system_display_actual_peak_luminance_flag";
constexpr const char* kMasteringFlag = "mastering_display_actual_peak_luminance_flag";

// Row order matters beyond the syntax: rows of one part must stay together, a matrix's column
// count must directly follow its row count, and the percentiles must follow the percentages they
// pair with. Names in counted_by and present_if must match a row exactly, as their lookups are
// used without a null check. The accessor must suit the part: of_window or entry_of_window where
// the part repeats, once or matrix_entry where it does not.
const RecordField kFields[] = {
    {"itu_t_t35_country_code", 8, P::header, S::single, nullptr, nullptr, false, 1, once<&Record::itu_t_t35_country_code>, set_once<&Record::itu_t_t35_country_code>},
    {"itu_t_t35_terminal_provider_code", 16, P::header, S::single, nullptr, nullptr, false, 1,
     once<&Record::itu_t_t35_terminal_provider_code>, set_once<&Record::itu_t_t35_terminal_provider_code>},
    {"itu_t_t35_terminal_provider_oriented_code", 16, P::header, S::single, nullptr, nullptr, false, 1,
     once<&Record::itu_t_t35_terminal_provider_oriented_code>, set_once<&Record::itu_t_t35_terminal_provider_oriented_code>},
    {"application_identifier", 8, P::header, S::single, nullptr, nullptr, false, 1, once<&Record::application_identifier>, set_once<&Record::application_identifier>},
    {"application_version", 8, P::header, S::single, nullptr, nullptr, false, 1, once<&Record::application_version>, set_once<&Record::application_version>},
    {"num_windows", 2, P::header, S::single, nullptr, nullptr, false, 1, once<&Record::num_windows>, set_once<&Record::num_windows>},

    {"window_upper_left_corner_x", 16, P::geometry, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::window_upper_left_corner_x>, set_of_window<&Record::window_upper_left_corner_x>},
    {"window_upper_left_corner_y", 16, P::geometry, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::window_upper_left_corner_y>, set_of_window<&Record::window_upper_left_corner_y>},
    {"window_lower_right_corner_x", 16, P::geometry, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::window_lower_right_corner_x>, set_of_window<&Record::window_lower_right_corner_x>},
    {"window_lower_right_corner_y", 16, P::geometry, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::window_lower_right_corner_y>, set_of_window<&Record::window_lower_right_corner_y>},
    {"center_of_ellipse_x", 16, P::geometry, S::single, nullptr, nullptr, false, 1, of_window<&Record::center_of_ellipse_x>, set_of_window<&Record::center_of_ellipse_x>},
    {"center_of_ellipse_y", 16, P::geometry, S::single, nullptr, nullptr, false, 1, of_window<&Record::center_of_ellipse_y>, set_of_window<&Record::center_of_ellipse_y>},
    {"rotation_angle", 8, P::geometry, S::single, nullptr, nullptr, false, 1, of_window<&Record::rotation_angle>, set_of_window<&Record::rotation_angle>},
    {"semimajor_axis_internal_ellipse", 16, P::geometry, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::semimajor_axis_internal_ellipse>, set_of_window<&Record::semimajor_axis_internal_ellipse>},
    {"semimajor_axis_external_ellipse", 16, P::geometry, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::semimajor_axis_external_ellipse>, set_of_window<&Record::semimajor_axis_external_ellipse>},
    {"semiminor_axis_external_ellipse", 16, P::geometry, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::semiminor_axis_external_ellipse>, set_of_window<&Record::semiminor_axis_external_ellipse>},
    {"overlap_process_option", 1, P::geometry, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::overlap_process_option>, set_of_window<&Record::overlap_process_option>},

    {"targeted_system_display_maximum_luminance", 27, P::target, S::single, nullptr, nullptr, false, 1,
     once<&Record::targeted_system_display_maximum_luminance>, set_once<&Record::targeted_system_display_maximum_luminance>},
    {kTargetFlag, 1, P::target, S::single, nullptr, nullptr, false, 1,
     once<&Record::targeted_system_display_actual_peak_luminance_flag>, set_once<&Record::targeted_system_display_actual_peak_luminance_flag>},
    {"num_rows_targeted_system_display_actual_peak_luminance", 5, P::target, S::single, nullptr, kTargetFlag, false, 1,
     once<&Record::num_rows_targeted_system_display_actual_peak_luminance>, set_once<&Record::num_rows_targeted_system_display_actual_peak_luminance>},
    {"num_cols_targeted_system_display_actual_peak_luminance", 5, P::target, S::single, nullptr, kTargetFlag, false, 1,
     once<&Record::num_cols_targeted_system_display_actual_peak_luminance>, set_once<&Record::num_cols_targeted_system_display_actual_peak_luminance>},
    {"targeted_system_display_actual_peak_luminance", 4, P::target, S::matrix,
     "num_rows_targeted_system_display_actual_peak_luminance", kTargetFlag, false, kMatrix,
     matrix_entry<&Record::targeted_system_display_actual_peak_luminance>, set_matrix_entry<&Record::targeted_system_display_actual_peak_luminance>},

    {"maxscl", 17, P::statistics, S::components, nullptr, nullptr, false, 3, entry_of_window<&Record::maxscl>, set_entry_of_window<&Record::maxscl>},
    {"average_maxrgb", 17, P::statistics, S::single, nullptr, nullptr, false, 1, of_window<&Record::average_maxrgb>, set_of_window<&Record::average_maxrgb>},
    {"num_distribution_maxrgb_percentiles", 4, P::statistics, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::num_distribution_maxrgb_percentiles>, set_of_window<&Record::num_distribution_maxrgb_percentiles>},
    {"distribution_maxrgb_percentages", 7, P::statistics, S::list, "num_distribution_maxrgb_percentiles", nullptr, true,
     15, entry_of_window<&Record::distribution_maxrgb_percentages>, set_entry_of_window<&Record::distribution_maxrgb_percentages>},
    {"distribution_maxrgb_percentiles", 17, P::statistics, S::list, "num_distribution_maxrgb_percentiles", nullptr,
     false, 15, entry_of_window<&Record::distribution_maxrgb_percentiles>, set_entry_of_window<&Record::distribution_maxrgb_percentiles>},
    {"fraction_bright_pixels", 10, P::statistics, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::fraction_bright_pixels>, set_of_window<&Record::fraction_bright_pixels>},

    {kMasteringFlag, 1, P::mastering, S::single, nullptr, nullptr, false, 1,
     once<&Record::mastering_display_actual_peak_luminance_flag>, set_once<&Record::mastering_display_actual_peak_luminance_flag>},
    {"num_rows_mastering_display_actual_peak_luminance", 5, P::mastering, S::single, nullptr, kMasteringFlag, false, 1,
     once<&Record::num_rows_mastering_display_actual_peak_luminance>, set_once<&Record::num_rows_mastering_display_actual_peak_luminance>},
    {"num_cols_mastering_display_actual_peak_luminance", 5, P::mastering, S::single, nullptr, kMasteringFlag, false, 1,
     once<&Record::num_cols_mastering_display_actual_peak_luminance>, set_once<&Record::num_cols_mastering_display_actual_peak_luminance>},
    {"mastering_display_actual_peak_luminance", 4, P::mastering, S::matrix,
     "num_rows_mastering_display_actual_peak_luminance", kMasteringFlag, false, kMatrix,
     matrix_entry<&Record::mastering_display_actual_peak_luminance>, set_matrix_entry<&Record::mastering_display_actual_peak_luminance>},

    {"tone_mapping_flag", 1, P::curve, S::single, nullptr, nullptr, false, 1, of_window<&Record::tone_mapping_flag>, set_of_window<&Record::tone_mapping_flag>},
    {"knee_point_x", 12, P::curve, S::single, nullptr, "tone_mapping_flag", false, 1, of_window<&Record::knee_point_x>, set_of_window<&Record::knee_point_x>},
    {"knee_point_y", 12, P::curve, S::single, nullptr, "tone_mapping_flag", false, 1, of_window<&Record::knee_point_y>, set_of_window<&Record::knee_point_y>},
    {"num_bezier_curve_anchors", 4, P::curve, S::single, nullptr, "tone_mapping_flag", false, 1,
     of_window<&Record::num_bezier_curve_anchors>, set_of_window<&Record::num_bezier_curve_anchors>},
    {"bezier_curve_anchors", 10, P::curve, S::list, "num_bezier_curve_anchors", "tone_mapping_flag", false, 15,
     entry_of_window<&Record::bezier_curve_anchors>, set_entry_of_window<&Record::bezier_curve_anchors>},
    {"color_saturation_mapping_flag", 1, P::curve, S::single, nullptr, nullptr, false, 1,
     of_window<&Record::color_saturation_mapping_flag>, set_of_window<&Record::color_saturation_mapping_flag>},
    {"color_saturation_weight", 6, P::curve, S::single, nullptr, "color_saturation_mapping_flag", false, 1,
     of_window<&Record::color_saturation_weight>, set_of_window<&Record::color_saturation_weight>},
};

}  // namespace

// Must agree with the accessors in kFields: the parts named here hold arrays indexed by window,
// while the others ignore the window they are given.
bool repeats_per_window(RecordPart part) {
  return part == P::geometry || part == P::statistics || part == P::curve;
}

const RecordField* record_fields() { return kFields; }
// Works only where kFields is visible as an array; on the pointer record_fields() returns, sizeof
// would give the pointer's size.
size_t record_field_count() { return sizeof kFields / sizeof kFields[0]; }

// Linear search comparing text, not pointers, so any equal string finds the row. The result points
// into kFields, which lets field_entries() step to the neighbouring row. The name must not be
// null.
const RecordField* record_field(const char* name) {
  for (const RecordField& f : kFields)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

// With num_windows at 1, geometry covers [1, 1), which is empty, while statistics and curve cover
// [0, 1).
unsigned first_window(RecordPart part) { return part == P::geometry ? 1 : 0; }

// Returns num_windows as the record has it, without capping it at kRecordWindows, so a caller that
// indexes the record by the result has to apply that limit itself.
unsigned window_end(RecordPart part, const HDR10PlusParsedMetaData& record) {
  return repeats_per_window(part) ? record.num_windows : 1;
}

// The null test must come first, since record_field() cannot take a null name. The flag is read
// for the same window: knee_point_x in window 1 depends on tone_mapping_flag of window 1. Flags
// held once ignore the window.
bool field_present(const RecordField& field, const HDR10PlusParsedMetaData& record, unsigned window) {
  return field.present_if == nullptr || record_field(field.present_if)->value(record, window, 0) != 0;
}

// Does not look at present_if: a field whose flag is clear still reports the count stored in the
// record. Callers that care ask field_present() first. Only the matrix shape writes `columns`, so
// callers should initialise it.
unsigned field_entries(const RecordField& field, const HDR10PlusParsedMetaData& record, unsigned window,
                       unsigned* columns) {
  switch (field.shape) {
    case S::single:
      return 1;
    case S::components:
      return 3;
    case S::list:
      // The count belongs to the same window as the list, so two windows may have lists of
      // different lengths.
      return record_field(field.counted_by)->value(record, window, 0);
    case S::matrix: {
      const RecordField* rows = record_field(field.counted_by);
      // The row after the row count is the column count by table order; inserting a row between
      // them would make this read the wrong field.
      if (columns != nullptr) *columns = rows[1].value(record, window, 0);
      return rows->value(record, window, 0);
    }
  }
  // The four shapes all return above; this covers a value outside the enumeration.
  return 0;
}

}  // namespace velmora_media
