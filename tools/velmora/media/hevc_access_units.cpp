#include "media/hevc_access_units.h"

#include <string>

#include "media/hdr10plus_t35.h"
#include "media/hevc_nal.h"
#include "media/hevc_sei.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

// NAL unit types that, after a slice segment, begin the next access unit.
bool starts_access_unit(unsigned type) {
  using namespace hevc_nal_type;
  return (type >= kVps && type <= kAud) || type == kPrefixSei || (type >= 41 && type <= 44) ||
         (type >= 48 && type <= 55);
}

}  // namespace

void HevcAccessUnits::open_if_needed(uint64_t position) {
  if (open_) return;
  current_ = CodedFrame{};
  current_.position = position;
  has_picture_ = false;
  open_ = true;
  seen_slice_ = false;
}

void HevcAccessUnits::note_damage(uint64_t position, const std::string& message) {
  if (strict_) throw ParseError(at_byte(position), message);
  open_if_needed(position);
  current_.damage.push_back({position, at_byte(position) + ": " + message});
}

void HevcAccessUnits::end_access_unit() {
  if (!open_) return;
  open_ = false;
  emit();
}

void HevcAccessUnits::emit() {
  CodedFrame unit;
  if (has_picture_) {
    all_keyed_ = all_keyed_ && current_.order.has_value();
    last_order_ = current_.order;
    unit = std::move(current_);
  } else {
    if (current_.damage.empty()) return;
    unit.position = current_.position;
    unit.shown = false;
    unit.damage = std::move(current_.damage);
    // Placed with the picture before it; without keys, as it comes.
    unit.order = last_order_.value_or(OrderKey{});
  }
  current_ = CodedFrame{};
  if (sink_)
    sink_(std::move(unit));
  else
    frames_.push_back(std::move(unit));
}

void HevcAccessUnits::add(const NalUnit& nal) {
  HevcNalHeader h;
  auto where = [&nal] { return "NAL unit at byte " + std::to_string(nal.offset); };
  if (!parse_hevc_nal_header(nal.bytes, &h)) {
    if (strict_) throw ParseError(where(), "not an HEVC NAL unit header");
    open_if_needed(nal.offset);
    current_.damage.push_back({nal.offset, where() + ": not an HEVC NAL unit header"});
    return;
  }
  // Units of other layers belong to the base layer's access unit but carry
  // nothing this reads.
  const bool vcl = is_hevc_vcl(h.type);
  const bool first_slice = vcl && nal.bytes.size > 2 && (nal.bytes[2] & 0x80u) != 0;
  const bool begins = !open_ || (seen_slice_ && h.layer_id == 0 && (starts_access_unit(h.type) || first_slice));
  if (open_ && begins) end_access_unit();
  open_if_needed(nal.offset);
  if (observer_) observer_(nal, h, begins);
  if (h.layer_id != 0) return;

  const unsigned type = h.type;
  if (type != hevc_nal_type::kSps && type != hevc_nal_type::kPps &&
      type != hevc_nal_type::kPrefixSei && !first_slice) {
    if (type == hevc_nal_type::kEos) order_.end_of_sequence();
    if (vcl) seen_slice_ = true;
    if (vcl) has_picture_ = true;
    return;
  }
  // A slice segment header's fields that the order needs lie within its
  // first bytes; the slice data after them is never unescaped.
  constexpr size_t kSliceHeaderBytes = 48;
  ByteView body = nal.bytes.from(2);
  if (first_slice && body.size > kSliceHeaderBytes) body = body.sub(0, kSliceHeaderBytes);
  const ByteView rbsp = unescape(body, scratch_);
  try {
    if (type == hevc_nal_type::kSps) {
      order_.add_sps(rbsp);
    } else if (type == hevc_nal_type::kPps) {
      order_.add_pps(rbsp);
    } else if (type == hevc_nal_type::kPrefixSei) {
      take_sei(nal, h, rbsp);
    } else {
      seen_slice_ = true;
      has_picture_ = true;
      CodedFrame& frame = current_;
      if (!frame.order) {
        if (auto key = order_.first_slice(h, rbsp)) frame.order = OrderKey{key->sequence, key->poc};
        frame.shown = !order_.last_picture_dropped();
      }
    }
  } catch (const ParseError& e) {
    if (strict_) throw ParseError(where() + ": " + e.position(), e.message());
    current_.damage.push_back({nal.offset, where() + ": " + e.what()});
  }
}

void HevcAccessUnits::take_sei(const NalUnit& nal, const HevcNalHeader& header, ByteView rbsp) {
  CodedFrame& frame = current_;
  const std::vector<SeiMessage> messages = parse_sei_messages(rbsp);
  if (sei_observer_) sei_observer_(nal, header, messages);
  if (!take_payloads_) return;
  for (const SeiMessage& m : messages) {
    if (m.payload_type != kSeiUserDataRegisteredItuTT35 || !is_hdr10plus_t35(m.payload)) continue;
    take_payload(frame, m.payload.to_vector(), nal.offset);
  }
}

std::vector<CodedFrame> HevcAccessUnits::finish() {
  end_access_unit();
  // A picture without a key leaves every frame in decoding order: the
  // timeline sorts only when all are keyed, and the kept frames lose
  // theirs here.
  if (!all_keyed_)
    for (CodedFrame& frame : frames_) frame.order.reset();
  return std::move(frames_);
}

}  // namespace velmora_media
