// The SMPTE ST 2094-40 record's fields in one table, in the payload's
// syntax order: name, bit width, where it repeats, what counts it and what
// flags it. The payload encoder and the record's JSON and table writers
// walk this table; the library's decoder and metadata log dump are held
// against it by the tests.
#ifndef VELMORA_TOOLS_MEDIA_RECORD_FIELDS_H
#define VELMORA_TOOLS_MEDIA_RECORD_FIELDS_H

#include <cstddef>
#include <cstdint>

#include "velmora/parsed_metadata.h"

namespace velmora_media {

// Which part of the syntax a field belongs to. The parts come in this
// order; a per-window part repeats for each window before the next part.
enum class RecordPart {
  header,      // once
  geometry,    // per window from 1 to num_windows - 1
  target,      // once
  statistics,  // per window from 0
  mastering,   // once
  curve,       // per window from 0
};

// How many values a field holds in one repetition of its part.
enum class FieldShape {
  single,      // one value
  components,  // three: R, G, B
  list,        // `count` entries (at most 15), counted by another field
  matrix,      // rows x columns (at most 25 x 25), counted by two fields
};

struct RecordField {
  const char* name;
  unsigned bits;  // width of each value in the payload
  RecordPart part;
  FieldShape shape;
  // list: the field giving the count; matrix: the rows' count (the
  // columns' count is the field after it). Null for the other shapes.
  const char* counted_by;
  // The flag (of the same window for per-window parts) that must be set
  // for the field to be present; null when always present.
  const char* present_if;
  // In the payload, each entry of this list is followed by the entry of
  // the same index of the next field (percentage, percentile).
  bool paired_with_next;
  // Slots the record holds per repetition: 1, 3, 15 or 25 x 25.
  size_t capacity;
  // The value in window `window` (0 for parts that do not repeat), entry
  // `index` (matrix entries: row * 25 + column).
  uint32_t (*value)(const HDR10PlusParsedMetaData& record, unsigned window, unsigned index);
  // Stores `v` there (cut to the slot's type).
  void (*set)(HDR10PlusParsedMetaData& record, unsigned window, unsigned index, uint32_t v);
};

// The table, in syntax order.
const RecordField* record_fields();
size_t record_field_count();

// The field of that name; null for none.
const RecordField* record_field(const char* name);

// The part repeats for each window.
bool repeats_per_window(RecordPart part);

// The windows a part covers in `record` (geometry
// from 1); the rest [0, 1).
unsigned first_window(RecordPart part);
unsigned window_end(RecordPart part, const HDR10PlusParsedMetaData& record);

// Whether `field` is present in window `window` of `record` (its flag set).
bool field_present(const RecordField& field, const HDR10PlusParsedMetaData& record, unsigned window);

// Entries `field` holds in `record` (its count as written, not cut to the
// capacity); matrices: rows, with columns in `columns`.
unsigned field_entries(const RecordField& field, const HDR10PlusParsedMetaData& record, unsigned window,
                       unsigned* columns = nullptr);

// The largest number of windows a record holds.
constexpr unsigned kRecordWindows = 3;
// A matrix's side in the record.
constexpr unsigned kMatrixSide = 25;

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_RECORD_FIELDS_H
