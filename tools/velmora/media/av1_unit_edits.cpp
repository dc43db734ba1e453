/*
 * Turns the OBUs reported for an AV1 stream into byte edits, unit by unit. take_av1_obu runs per
 * OBU in file order and records in the unit's layout its end, its removals and the place for new
 * metadata. Once all of a unit's OBUs are taken, av1_unit_edits builds its edits, in rising offset
 * order because the copy refuses to go back.
 */
#include "media/av1_unit_edits.h"

#include "media/av1_obu.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

constexpr uint64_t kIvfFrameHeaderBytes = 12;

bool is_frame_obu(unsigned type) {
  using namespace av1_obu_type;
  return type == kFrameHeader || type == kTileGroup || type == kFrame || type == kRedundantFrameHeader ||
         type == kTileList;
}

}  // namespace

void take_av1_obu(UnitNumbering& numbering, const ObuPlace& place, const MetadataChanges& changes, bool ivf,
                  RewriteReport& report) {
  // A changed unit position marks a new temporal unit, so the OBUs of one unit must arrive
  // together.
  const bool new_unit = !numbering.reading() || numbering.current().position != place.unit;
  UnitLayout& unit = new_unit ? numbering.begin_unit(place.unit) : numbering.current();
  // The size field opens the frame header: a unit at byte 44 has it at byte 32.
  if (new_unit && ivf) unit.size_field = place.unit - kIvfFrameHeaderBytes;
  unit.end = place.end;
  if (place.type == av1_obu_type::kSequenceHeader) unit.random_access = true;
  if (is_frame_obu(place.type) && !unit.insert_at) unit.insert_at = place.offset;
  bool drop = false;
  if (place.hdr10plus) {
    drop = true;
    ++report.removed;
  } else if (place.metadata_type == av1_metadata_type::kHdrMdcv) {
    // Existing static metadata is reported either way, but dropped only when a replacement was
    // asked for.
    report.mastering_display = true;
    drop = changes.mastering_display.has_value();
  } else if (place.metadata_type == av1_metadata_type::kHdrCll) {
    report.content_light = true;
    drop = changes.content_light.has_value();
  }
  if (drop) unit.removals.push_back({place.offset, place.end - place.offset, {}});
}

std::vector<ByteEdit> av1_unit_edits(const UnitLayout& unit, const std::vector<uint8_t>* payload,
                                     const MetadataChanges& changes) {
  // A temporal unit without OBUs has nothing to place metadata before.
  if (unit.end < unit.position) return {};
  std::vector<uint8_t> obus;
  auto add = [&obus](const std::vector<uint8_t>& obu) { obus.insert(obus.end(), obu.begin(), obu.end()); };
  // Old static metadata is dropped from whichever unit holds it; the new goes only into units with
  // a sequence header.
  if (unit.random_access && changes.mastering_display) {
    const auto body = av1_mastering_display_body(*changes.mastering_display);
    add(metadata_obu(av1_metadata_type::kHdrMdcv, ByteView(body)));
  }
  if (unit.random_access && changes.content_light) {
    const auto body = av1_content_light_body(*changes.content_light);
    add(metadata_obu(av1_metadata_type::kHdrCll, ByteView(body)));
  }
  if (payload != nullptr) add(metadata_obu(kAv1MetadataItutT35, ByteView(*payload)));

  std::vector<ByteEdit> edits;
  int64_t change = 0;
  const uint64_t insert_at = unit.insert_at.value_or(unit.end);
  bool inserted = obus.empty();
  for (const ByteEdit& removal : unit.removals) {
    // The insertion must precede a removal at or after its offset, to keep the edits in order.
    if (!inserted && removal.offset >= insert_at) {
      edits.push_back({insert_at, 0, obus});
      inserted = true;
    }
    edits.push_back(removal);
    change -= static_cast<int64_t>(removal.remove);
  }
  if (!inserted) edits.push_back({insert_at, 0, obus});
  change += static_cast<int64_t>(obus.size());
  if (unit.size_field && change != 0) {
    // For example, 1000 bytes with 60 removed and 75 inserted become 1015, stored low byte first
    // as F7 03 00 00.
    const int64_t size = static_cast<int64_t>(unit.end - unit.position) + change;
    if (size < 0 || size > INT64_C(0xFFFFFFFF))
      throw ParseError(at_byte(*unit.size_field), "the IVF frame would not fit its size field");
    ByteEdit field{*unit.size_field, 4, {}};
    for (unsigned i = 0; i < 4; ++i) field.insert.push_back(static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i)));
    // The field lies before the unit's first byte, so its edit comes first.
    edits.insert(edits.begin(), std::move(field));
  }
  return edits;
}

}  // namespace velmora_media
