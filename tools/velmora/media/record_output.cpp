/*
 * Renders a metadata record in two forms by walking the field table, so neither writer names a
 * field itself. The JSON form has a key for every row, whatever the flags say, with full-capacity
 * lists and all window slots. The text table shows only what applies: windows in use, fields whose
 * flag is set, and lists cut to their count. Both clamp matrix sizes to the record's storage
 * before reading entries.
 */
#include "media/record_output.h"

#include <algorithm>
#include <iomanip>
#include <string>
#include <vector>

#include "media/record_fields.h"

namespace velmora_cli {

namespace {

using nlohmann::ordered_json;

// setw pads but does not cut. The longest table name has 54 characters, so a gap remains before
// the value.
void line(std::ostream& out, const std::string& name, const std::string& value) {
  out << "  " << std::left << std::setw(56) << name << value << "\n";
}

template <typename T>
std::string joined(const T* values, size_t count) {
  // With a count of 0 `values` is not read, so an empty vector's data() is fine; the result is
  // then a dash.
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i ? " " : "") + std::to_string(values[i]);
  return count == 0 ? "-" : text;
}

std::string indexed(const char* name, unsigned w) { return std::string(name) + "[" + std::to_string(w) + "]"; }

}  // namespace

ordered_json record_to_json(const HDR10PlusParsedMetaData& m) {
  using velmora_media::FieldShape;
  ordered_json j;
  for (size_t k = 0; k < velmora_media::record_field_count(); ++k) {
    const velmora_media::RecordField& f = velmora_media::record_fields()[k];
    // One slot's values: a number, or all of a list's or triple's slots.
    auto slot = [&](unsigned window) -> ordered_json {
      if (f.shape == FieldShape::single) return f.value(m, window, 0);
      ordered_json a = ordered_json::array();
      // Runs to the capacity, not the count, so a list with 2 entries in use still yields 15
      // values.
      for (unsigned i = 0; i < f.capacity; ++i) a.push_back(f.value(m, window, i));
      return a;
    };
    if (f.shape == FieldShape::matrix) {
      // As the rows x columns it announces, within the record's 25 x 25.
      unsigned cols = 0;
      const unsigned rows = std::min(velmora_media::field_entries(f, m, 0, &cols), velmora_media::kMatrixSide);
      cols = std::min(cols, velmora_media::kMatrixSide);
      ordered_json a = ordered_json::array();
      for (unsigned r = 0; r < rows; ++r) {
        ordered_json row = ordered_json::array();
        // The stride stays 25 even when fewer columns are announced: in a 2 x 3 matrix, row 1,
        // column 2 is index 27.
        for (unsigned c = 0; c < cols; ++c) row.push_back(f.value(m, 0, r * velmora_media::kMatrixSide + c));
        a.push_back(row);
      }
      j[f.name] = a;
    } else if (velmora_media::repeats_per_window(f.part)) {
      ordered_json windows = ordered_json::array();
      // All three slots are written even if num_windows is 1, and geometry includes its slot 0.
      for (unsigned w = 0; w < velmora_media::kRecordWindows; ++w) windows.push_back(slot(w));
      j[f.name] = windows;
    } else {
      j[f.name] = slot(0);
    }
  }
  return j;
}

void write_record_table(std::ostream& out, const HDR10PlusParsedMetaData& m) {
  using velmora_media::FieldShape;
  const velmora_media::RecordField* fields = velmora_media::record_fields();
  const size_t n = velmora_media::record_field_count();
  // Each pass takes one run of rows with the same part, so a part's fields are printed together
  // for window 0 before window 1 begins.
  for (size_t start = 0, end = 0; start < n; start = end) {
    const velmora_media::RecordPart part = fields[start].part;
    while (end < n && fields[end].part == part) ++end;
    const bool per_window = velmora_media::repeats_per_window(part);
    // The cap keeps a larger num_windows from indexing past the record's window slots.
    const unsigned windows =
        per_window ? std::min<unsigned>(m.num_windows, velmora_media::kRecordWindows) : 1;
    for (unsigned w = velmora_media::first_window(part); w < windows; ++w)
      for (size_t k = start; k < end; ++k) {
        const velmora_media::RecordField& f = fields[k];
        // Comes before the counts are used, because field_entries() does not check the flag.
        if (!velmora_media::field_present(f, m, w)) continue;
        const std::string name = per_window ? indexed(f.name, w) : f.name;
        std::vector<uint32_t> values;
        switch (f.shape) {
          case FieldShape::single:
            line(out, name, std::to_string(f.value(m, w, 0)));
            break;
          case FieldShape::components:
          case FieldShape::list: {
            const unsigned count =
                std::min<unsigned>(velmora_media::field_entries(f, m, w), static_cast<unsigned>(f.capacity));
            for (unsigned i = 0; i < count; ++i) values.push_back(f.value(m, w, i));
            line(out, name, joined(values.data(), values.size()));
            break;
          }
          case FieldShape::matrix: {
            unsigned cols = 0;
            const unsigned rows = std::min(velmora_media::field_entries(f, m, w, &cols), velmora_media::kMatrixSide);
            cols = std::min(cols, velmora_media::kMatrixSide);
            for (unsigned r = 0; r < rows; ++r) {
              values.clear();
              for (unsigned c = 0; c < cols; ++c) values.push_back(f.value(m, w, r * velmora_media::kMatrixSide + c));
              // The bracket holds the matrix row here, not a window, as matrices belong to parts
              // that do not repeat.
              line(out, indexed(f.name, r), joined(values.data(), values.size()));
            }
            break;
          }
        }
      }
  }
}

}  // namespace velmora_cli
