/*
 * Walks the table of record fields in its order and writes the present ones as bits, so the
 * table's order is the order of the syntax. Neighbouring fields of one part form a group, written
 * whole for one window before the next window starts. Counts and flags go out before what they
 * govern, and the width check on each value is what bounds the loops that follow.
 */
#include "media/t35_encoder.h"

#include <string>

#include "media/bit_writer.h"
#include "media/record_fields.h"

namespace velmora_media {

namespace {

class SyntaxWriter {
 public:
  void put(const char* name, uint32_t value, unsigned bits) {
    // Shifting a 32-bit value by 32 is undefined, hence the guard. For 2 bits, 3 >> 2 is 0 and
    // fits, while 5 >> 2 is 1 and throws.
    if (bits < 32 && value >> bits != 0)
      throw EncodeError(std::string(name) + " = " + std::to_string(value) + " does not fit in " +
                        std::to_string(bits) + " bits");
    out_.put(value, bits);
  }
  // The index serves the error message only; the bits written are the same.
  void put(const char* name, unsigned window, uint32_t value, unsigned bits) {
    put((std::string(name) + "[" + std::to_string(window) + "]").c_str(), value, bits);
  }
  std::vector<uint8_t> bytes() const { return out_.bytes(); }

 private:
  BitWriter out_;
};

// One field in window `window` (its name indexed by the window where the
// part repeats), and the field paired with it entry by entry.
void put_field(SyntaxWriter& w, const RecordField* field, const HDR10PlusParsedMetaData& m, unsigned window,
               bool per_window) {
  auto put = [&](const RecordField& f, uint32_t value) {
    if (per_window)
      w.put(f.name, window, value, f.bits);
    else
      w.put(f.name, value, f.bits);
  };
  switch (field->shape) {
    case FieldShape::single:
      return put(*field, field->value(m, window, 0));
    case FieldShape::components:
      for (unsigned c = 0; c < 3; ++c) put(*field, field->value(m, window, c));
      return;
    case FieldShape::list: {
      // The count was written (and bounded by its width) before the list.
      const unsigned count = field_entries(*field, m, window);
      for (unsigned j = 0; j < count; ++j) {
        put(*field, field->value(m, window, j));
        // Paired lists are interleaved: a[0], b[0], a[1], b[1]. The partner has to be the next
        // entry of the table, and it follows the count of the first.
        if (field->paired_with_next) put(field[1], field[1].value(m, window, j));
      }
      return;
    }
    case FieldShape::matrix: {
      unsigned cols = 0;
      const unsigned rows = field_entries(*field, m, window, &cols);
      if (rows > kMatrixSide || cols > kMatrixSide)
        throw EncodeError(std::string(field->name) + ": a " + std::to_string(rows) + " x " + std::to_string(cols) +
                          " matrix does not fit the record's 25 x 25");
      // The record stores rows at a fixed stride of kMatrixSide, whatever the column count: with
      // 25, row 1, column 2 is entry 27. Only the announced rows and columns are written.
      for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c) w.put(field->name, field->value(m, window, r * kMatrixSide + c), field->bits);
      return;
    }
  }
}

}  // namespace

std::vector<uint8_t> encode_t35_payload(const HDR10PlusParsedMetaData& m) {
  SyntaxWriter w;
  const RecordField* fields = record_fields();
  const size_t n = record_field_count();
  // `end` carries over from one group to the next: for parts A, A, B the groups are [0, 2) and [2,
  // 3).
  for (size_t start = 0, end = 0; start < n; start = end) {
    const RecordPart part = fields[start].part;
    while (end < n && fields[end].part == part) ++end;
    const bool per_window = repeats_per_window(part);
    // num_windows, in the header, is written (and bounded to 3) first.
    for (unsigned window = first_window(part); window < window_end(part, m); ++window)
      for (size_t k = start; k < end; ++k) {
        // k > start keeps the look-back inside the group and off index -1.
        if (k > start && fields[k - 1].paired_with_next) continue;  // written with the one before
        if (field_present(fields[k], m, window)) put_field(w, &fields[k], m, window, per_window);
      }
  }
  return w.bytes();
}

}  // namespace velmora_media
