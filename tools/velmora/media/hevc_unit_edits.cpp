#include "media/hevc_unit_edits.h"

#include <algorithm>
#include <string>

#include "media/hdr10plus_t35.h"
#include "media/hevc_sei.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

constexpr size_t kStartCodeBytes = 3;
const uint8_t kStartCode[kStartCodeBytes] = {0, 0, 1};

// One SEI NAL unit framed for the stream: a three-byte start code or its
// big-endian length field. Put in just before a slice's three-byte start
// code, the unit takes over the zero byte that makes the slice's a
// four-byte one where it has it (the first unit of an access unit), and
// taking the unit out with its three-byte start code gives the stream
// back byte for byte.
std::vector<uint8_t> framed_sei_nal_unit(unsigned nal_type, unsigned temporal_id, ByteView messages,
                                         unsigned length_size) {
  std::vector<uint8_t> bytes;
  bytes.reserve(messages.size + messages.size / 64 + 12);
  const size_t framing = length_size == 0 ? kStartCodeBytes : length_size;
  if (length_size == 0)
    bytes.assign(kStartCode, kStartCode + kStartCodeBytes);
  else
    bytes.assign(length_size, 0);  // filled in below
  append_sei_nal_unit(nal_type, temporal_id, messages, bytes);
  const size_t nal_size = bytes.size() - framing;
  for (unsigned i = 0; i < length_size; ++i) bytes[i] = static_cast<uint8_t>(nal_size >> (8 * (length_size - 1 - i)));
  return bytes;
}

}  // namespace

void HevcLayoutReader::attach(HevcAccessUnits& units, bool by_packet) {
  units.observe_units([this, by_packet](const NalUnit& nal, const HevcNalHeader& h, bool begins) {
    // With `by_packet` the flag never arrives set, so a new unit begins only when nal() finds none
    // being read.
    this->nal(nal, h, begins && !by_packet);
  });
  units.observe_sei([this](const NalUnit& nal, const HevcNalHeader& h, const std::vector<SeiMessage>& m) {
    sei(nal, h, m);
  });
  units.leave_payloads();
}

void HevcLayoutReader::nal(const NalUnit& nal, const HevcNalHeader& h, bool begins_unit) {
  UnitLayout& unit = begins_unit || !numbering_.reading() ? numbering_.begin_unit(nal.offset) : numbering_.current();
  const uint64_t framing = length_size_ == 0 ? kStartCodeBytes : length_size_;
  // Moved on before the layer test, so a unit's end also covers NAL units of other layers.
  unit.end = nal.offset + nal.bytes.size;
  if (h.layer_id != 0) return;
  if (is_hevc_vcl(h.type)) {
    if (!unit.insert_at) {
      // The insertion goes before the slice segment's own framing: with 4-byte length fields, a
      // slice at byte 1000 gives 996. Later slice segments of the unit leave this alone.
      unit.insert_at = nal.offset - framing;
      unit.temporal_id = h.temporal_id;
      unit.random_access = is_hevc_irap(h.type);
    }
    return;
  }
  // Prefix SEI messages come to sei() once the access units have read
  // them; suffix ones only this reads.
  if (h.type != hevc_nal_type::kSuffixSei) return;
  // Skips the two-byte NAL header. The payloads parsed from this are views that may lie in
  // `scratch_`, so they are used up before the next suffix SEI unit reuses it.
  const ByteView rbsp = unescape(nal.bytes.from(2), scratch_);
  std::vector<SeiMessage> messages;
  try {
    messages = parse_sei_messages(rbsp);
  } catch (const ParseError& e) {
    throw ParseError("NAL unit at byte " + std::to_string(nal.offset) + ": " + e.position(), e.message());
  }
  sei(nal, h, messages);
}

void HevcLayoutReader::sei(const NalUnit& nal, const HevcNalHeader& h, const std::vector<SeiMessage>& messages) {
  UnitLayout& unit = numbering_.current();
  // Which messages go; most units lose none and are left alone.
  size_t dropped = 0;
  drop_.assign(messages.size(), false);
  for (size_t i = 0; i < messages.size(); ++i) {
    const SeiMessage& m = messages[i];
    if (m.payload_type == kSeiUserDataRegisteredItuTT35 && is_hdr10plus_t35(m.payload)) {
      drop_[i] = true;
      ++report_.removed;
    } else if (m.payload_type == kSeiMasteringDisplayColourVolume) {
      report_.mastering_display = true;
      // Dropped only when a replacement was asked for, and then in every unit, although
      // hevc_unit_edits() inserts the replacement at random access units alone.
      drop_[i] = changes_.mastering_display.has_value();
    } else if (m.payload_type == kSeiContentLightLevelInfo) {
      report_.content_light = true;
      drop_[i] = changes_.content_light.has_value();
    }
    if (drop_[i]) ++dropped;
  }
  if (dropped == 0) return;
  const uint64_t framing = length_size_ == 0 ? kStartCodeBytes : length_size_;
  ByteEdit edit;
  edit.offset = nal.offset - framing;
  // Starts as the removal of the whole NAL unit with its framing, which stands if no message is
  // kept.
  edit.remove = framing + nal.bytes.size;
  // A unit that also holds other messages keeps them, in their order.
  if (dropped < messages.size()) {
    std::vector<uint8_t> kept;
    for (size_t i = 0; i < messages.size(); ++i)
      if (!drop_[i]) append_sei_message(messages[i].payload_type, messages[i].payload, kept);
    if (length_size_ == 0) {
      // The unit keeps its own start code.
      edit.offset = nal.offset;
      edit.remove = nal.bytes.size;
      edit.insert = sei_nal_unit(h.type, h.temporal_id, ByteView(kept));
    } else {
      // The length field changes with the size, so here the framing is replaced together with the
      // unit.
      edit.insert = framed_sei_nal_unit(h.type, h.temporal_id, ByteView(kept), length_size_);
    }
  }
  unit.removals.push_back(std::move(edit));
}

std::vector<ByteEdit> hevc_unit_edits(UnitLayout& unit, const std::vector<uint8_t>* payload,
                                      const MetadataChanges& changes, unsigned length_size) {
  std::vector<ByteEdit> edits = std::move(unit.removals);
  // Without a slice segment of layer 0 there is no place to insert, so only the removals are
  // returned, even when a payload was given.
  if (!unit.insert_at) return edits;
  edits.reserve(edits.size() + 1);
  std::vector<uint8_t> messages;
  // The messages' headers take a few bytes each beside the payloads.
  messages.reserve((payload != nullptr ? payload->size() : 0) + 64);
  if (unit.random_access && changes.mastering_display) {
    const auto body = hevc_mastering_display_payload(*changes.mastering_display);
    append_sei_message(kSeiMasteringDisplayColourVolume, ByteView(body), messages);
  }
  if (unit.random_access && changes.content_light) {
    const auto body = hevc_content_light_payload(*changes.content_light);
    append_sei_message(kSeiContentLightLevelInfo, ByteView(body), messages);
  }
  if (payload != nullptr) append_sei_message(kSeiUserDataRegisteredItuTT35, ByteView(*payload), messages);
  if (messages.empty()) return edits;
  ByteEdit insert;
  insert.offset = *unit.insert_at;
  insert.insert = framed_sei_nal_unit(hevc_nal_type::kPrefixSei, unit.temporal_id, ByteView(messages), length_size);
  edits.push_back(std::move(insert));
  // Suffix SEI messages taken out lie after the insertion.
  auto by_offset = [](const ByteEdit& a, const ByteEdit& b) { return a.offset < b.offset; };
  // Removals at 40 and 900 with an insertion at 120 arrive as 40, 900, 120 and leave as 40, 120,
  // 900.
  if (!std::is_sorted(edits.begin(), edits.end(), by_offset)) std::stable_sort(edits.begin(), edits.end(), by_offset);
  return edits;
}

}  // namespace velmora_media
