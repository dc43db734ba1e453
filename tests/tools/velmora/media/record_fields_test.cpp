// The record's field table against the library: the payload the table's
// encoder writes decodes to the same record, and the metadata log dump
// names the fields the table names, in its order.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "media/record_fields.h"
#include "media/t35_encoder.h"
#include "support/log_capture.h"
#include "support/log_level.h"
#include "velmora/metadata.h"

namespace {

using velmora_media::FieldShape;
using velmora_media::RecordField;

const RecordField* fields() { return velmora_media::record_fields(); }
size_t field_count() { return velmora_media::record_field_count(); }

// The fields' slots that a record carries in its payload, in syntax order,
// as the log dump labels them: "name", "name(w)", "name(w,i)", "name(r,c)".
struct Slot {
  std::string label;
  const RecordField* field;
  unsigned window, index;
};
// Walks the table in runs of neighbouring fields that share a part, then goes window by window and
// field by field within the run. The tests lean on this order: the log dump is compared with it
// entry by entry.
std::vector<Slot> carried_slots(const HDR10PlusParsedMetaData& m) {
  std::vector<Slot> slots;
  // A negative i leaves the index out: window 1 gives "(1)" alone, and with i 2 it gives "(1,2)".
  // For a part that does not repeat per window the bare name comes back.
  auto label = [](const RecordField& f, bool per_window, unsigned w, int i) {
    std::string text = f.name;
    if (per_window) text += "(" + std::to_string(w) + (i >= 0 ? "," + std::to_string(i) : "") + ")";
    return text;
  };
  // The field at start has the part being looked for, so the inner loop moves end on by at least
  // one and the walk cannot stall.
  for (size_t start = 0, end = 0; start < field_count(); start = end) {
    const velmora_media::RecordPart part = fields()[start].part;
    while (end < field_count() && fields()[end].part == part) ++end;
    const bool per_window = velmora_media::repeats_per_window(part);
    for (unsigned w = velmora_media::first_window(part); w < velmora_media::window_end(part, m); ++w)
      for (size_t k = start; k < end; ++k) {
        const RecordField& f = fields()[k];
        // The second field of a pair is skipped because its first has already pushed it; k > start
        // keeps the look back inside the same part.
        if ((k > start && fields()[k - 1].paired_with_next) || !velmora_media::field_present(f, m, w)) continue;
        unsigned cols = 0;
        const unsigned n = velmora_media::field_entries(f, m, w, &cols);
        switch (f.shape) {
          case FieldShape::single:
            slots.push_back({label(f, per_window, w, -1), &f, w, 0});
            break;
          case FieldShape::components:
          case FieldShape::list:
            for (unsigned i = 0; i < n; ++i) {
              slots.push_back({label(f, per_window, w, static_cast<int>(i)), &f, w, i});
              // Pairs are interleaved: two entries give first(w,0), second(w,0), first(w,1),
              // second(w,1).
              if (f.paired_with_next) slots.push_back({label(fields()[k + 1], per_window, w, static_cast<int>(i)), &fields()[k + 1], w, i});
            }
            break;
          case FieldShape::matrix:
            // Here n counts rows. The slot index steps by kMatrixSide per row, whatever cols is,
            // so row 1, column 2 is kMatrixSide + 2.
            for (unsigned r = 0; r < n; ++r)
              for (unsigned c = 0; c < cols; ++c)
                slots.push_back({std::string(f.name) + "(" + std::to_string(r) + "," + std::to_string(c) + ")", &f, w,
                                 r * velmora_media::kMatrixSide + c});
            break;
        }
      }
  }
  return slots;
}

// Every part present: three windows, both matrices, full lists, every
// flag; the other values `fill` of the field's width and slot.
HDR10PlusParsedMetaData full_record(uint32_t (*fill)(const RecordField&, size_t k, unsigned w, unsigned i)) {
  HDR10PlusParsedMetaData m;
  std::memset(&m, 0, sizeof m);
  auto set = [&m](const char* name, uint32_t v) {
    const RecordField* f = velmora_media::record_field(name);
    for (unsigned w = 0; w < velmora_media::kRecordWindows; ++w) f->set(m, w, 0, v);
  };
  set("itu_t_t35_country_code", 0xB5);
  set("itu_t_t35_terminal_provider_code", 0x003C);
  set("itu_t_t35_terminal_provider_oriented_code", 0x0001);
  set("application_identifier", 4);
  set("application_version", 1);
  set("num_windows", 3);
  // Names of the fields that decide how much of the record is present. A name may come up more
  // than once, which just sets the same value again.
  std::vector<std::string> counts_and_flags;
  for (size_t k = 0; k < field_count(); ++k) {
    const RecordField& f = fields()[k];
    if (f.counted_by != nullptr) counts_and_flags.push_back(f.counted_by);
    if (f.shape == FieldShape::matrix) counts_and_flags.push_back(fields()[k - 1].name);  // the columns
    if (f.present_if != nullptr) counts_and_flags.push_back(f.present_if);
  }
  // The first six entries are passed over so that fill does not replace the values set by name
  // above; this relies on those six fields leading the table.
  for (size_t k = 6; k < field_count(); ++k) {
    const RecordField& f = fields()[k];
    for (unsigned w = 0; w < velmora_media::kRecordWindows; ++w)
      for (unsigned i = 0; i < f.capacity; ++i) f.set(m, w, i, fill(f, k, w, i));
  }
  // Runs after the fill, which has written these counts and flags too: distinct could leave a flag
  // at 0 and so drop the fields that hang on it. A one-bit field gets 1, a name starting with
  // num_rows or num_cols gets 25, the rest 15.
  for (const std::string& name : counts_and_flags) {
    const RecordField* f = velmora_media::record_field(name.c_str());
    const uint32_t v = f->bits == 1 ? 1 : name.rfind("num_rows", 0) == 0 || name.rfind("num_cols", 0) == 0 ? 25 : 15;
    set(name.c_str(), v);
  }
  return m;
}

uint32_t widest(const RecordField& f, size_t, unsigned, unsigned) { return (1u << f.bits) - 1; }
// Values that differ from field to field and slot to slot, so that a field
// read in another's place shows.
uint32_t distinct(const RecordField& f, size_t k, unsigned w, unsigned i) {
  // For k 6, w 1, i 2 the sum is 786 + 17 + 14 + 1 = 818: a 10-bit field takes it whole, an 8-bit
  // one keeps 818 mod 256 = 50.
  return static_cast<uint32_t>((k * 131 + w * 17 + i * 7 + 1) % (1u << f.bits));
}

TEST(RecordFields, ThePayloadTheTableWritesDecodesToTheSameRecord) {
  for (auto fill : {widest, distinct}) {
    const HDR10PlusParsedMetaData m = full_record(fill);
    const std::vector<uint8_t> payload = velmora_media::encode_t35_payload(m);
    HDR10PlusParsedMetaData decoded;
    std::memset(&decoded, 0, sizeof decoded);
    ASSERT_EQ(decode_user_data_registered_itu_t_t35(payload.data(), static_cast<uint16_t>(payload.size()), &decoded), 0);
    // Taken from the record that was encoded, not the decoded one, so a count that decodes wrongly
    // cannot shorten the comparison.
    const std::vector<Slot> slots = carried_slots(m);
    for (const Slot& s : slots)
      EXPECT_EQ(s.field->value(decoded, s.window, s.index), s.field->value(m, s.window, s.index)) << s.label;
    // Nothing beyond the slots: the payload ends where the syntax does.
    size_t bits = 0;
    // The last byte may be partly filled, hence the rounding up: 17 bits need 3 bytes.
    for (const Slot& s : slots) bits += s.field->bits;
    EXPECT_EQ(payload.size(), (bits + 7) / 8);
  }
}

TEST(RecordFields, AValueWiderThanItsFieldIsRefused) {
  for (size_t k = 0; k < field_count(); ++k) {
    const RecordField& f = fields()[k];
    // Fields whose presence or length hangs on another field are left out, and a width of 32 would
    // shift 1u past its own size.
    if (f.bits >= 32 || f.counted_by != nullptr || f.present_if != nullptr) continue;
    // Built anew for each field, so that an oversized value from an earlier round is not what
    // makes the encoder throw.
    HDR10PlusParsedMetaData m = full_record(widest);
    // This is the smallest value that does not fit: 16 for a 4-bit field.
    f.set(m, velmora_media::first_window(f.part), 0, 1u << f.bits);
    if (f.value(m, velmora_media::first_window(f.part), 0) != (1u << f.bits)) continue;  // the slot's type cuts it
    EXPECT_THROW(velmora_media::encode_t35_payload(m), velmora_media::EncodeError) << f.name;
  }
}

TEST(RecordFields, TheLogDumpNamesTheTablesFieldsInItsOrder) {
  const HDR10PlusParsedMetaData m = full_record(distinct);
  const std::vector<uint8_t> payload = velmora_media::encode_t35_payload(m);
  velmora_test::LogLevel level(2);
  std::vector<std::string> dumped;
  {
    velmora_test::LogCapture log;
    print_user_data_registered_itu_t_t35(payload.data(), static_cast<unsigned short>(payload.size()), &m);
    // Group 1 is the label with its indices, group 3 the value: "metadata(0).num_windows = 3;"
    // gives "num_windows = 3". Captured lines of another form are passed over.
    static const std::regex field_line("metadata\\([0-9]+\\)\\.([a-z0-9_]+(\\([0-9,]+\\))?) = ([0-9]+);");
    for (const velmora_test::LogLine& line : log.lines()) {
      std::smatch match;
      if (std::regex_search(line.text, match, field_line)) dumped.push_back(match[1].str() + " = " + match[3].str());
    }
  }
  std::vector<std::string> expected;
  for (const Slot& s : carried_slots(m))
    expected.push_back(s.label + " = " + std::to_string(s.field->value(m, s.window, s.index)));
  EXPECT_EQ(dumped, expected);
}

}  // namespace
