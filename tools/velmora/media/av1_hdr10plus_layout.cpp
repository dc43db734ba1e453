/*
 * Checks an AV1 stream's temporal units against the HDR10+ placement rules and words the breaches
 * as text. Two entry points feed one checker: raw OBU and IVF input through the stream readers'
 * observer, container input through libavformat packets. The checker tallies shown frames and
 * HDR10+ OBUs for the open unit and judges them once the unit is over. OBUs must therefore arrive
 * in file order, with faults() called after the last.
 */
#include "media/av1_hdr10plus_layout.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

#include "media/av1_obu.h"
#include "media/avio_stream.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

// The sequence header's reduced_still_picture_header, after seq_profile
// and still_picture; a frame header's show_existing_frame, then (after
// frame_type) show_frame.
constexpr unsigned kReducedStillPictureBit = 3, kShowExistingFrameBit = 7, kShowFrameBit = 4;

// A negative byte would read as all bits set, so callers test leading_byte >= 0 first. With 0x10,
// bit 4 is set and bit 7 clear: a frame shown by show_frame.
bool bit(int byte, unsigned at) { return ((static_cast<unsigned>(byte) >> at) & 1u) != 0; }

std::string unit_text(size_t unit, uint64_t at) {
  return "temporal unit " + std::to_string(unit) + " (" + at_byte(at) + ")";
}

std::string in_all(size_t units) {
  return units > 1 ? "; " + std::to_string(units) + " temporal units in all" : "";
}

}  // namespace

// Only the first breach stores its place and count; later ones just raise rule.units.
void Av1Hdr10PlusLayout::broken(Rule& rule, size_t unit, uint64_t at, unsigned count) {
  if (rule.units++ > 0) return;
  rule.first = unit;
  rule.first_at = at;
  rule.first_count = count;
}

// Judging waits for the unit's end because metadata and frames are counted separately as they
// come. One shown frame with two HDR10+ OBUs goes to several_; none shown with one goes to
// unshown_. The open_ guard keeps a repeated call, or one before any OBU, from counting a unit.
void Av1Hdr10PlusLayout::close_unit() {
  if (!open_) return;
  open_ = false;
  if (shown_ > 0 && hdr10plus_ == 0) broken(without_, unit_, unit_at_, 0);
  if (shown_ == 0 && hdr10plus_ > 0) broken(unshown_, unit_, unit_at_, hdr10plus_);
  if (shown_ > 0 && hdr10plus_ > shown_) broken(several_, unit_, unit_at_, hdr10plus_);
  ++unit_;
}

void Av1Hdr10PlusLayout::obu(const ObuPlace& place) {
  // A change in place.unit is the only sign of a new unit, so its OBUs must share one value that
  // differs from the previous unit's.
  if (!open_ || place.unit != unit_at_) {
    close_unit();
    open_ = true;
    unit_at_ = place.unit;
    shown_ = hdr10plus_ = 0;
  }
  // Kept across units, since a sequence header governs the frames after it. With the reduced
  // header, frames carry no show bits and each counts as shown.
  if (place.type == av1_obu_type::kSequenceHeader && place.leading_byte >= 0)
    reduced_still_picture_ = bit(place.leading_byte, kReducedStillPictureBit);
  if ((place.type == av1_obu_type::kFrameHeader || place.type == av1_obu_type::kFrame) && place.leading_byte >= 0)
    shown_ += reduced_still_picture_ || bit(place.leading_byte, kShowExistingFrameBit) ||
              bit(place.leading_byte, kShowFrameBit);
  if (place.type == av1_obu_type::kMetadata) {
    mastering_ = mastering_ || place.metadata_type == av1_metadata_type::kHdrMdcv;
    light_ = light_ || place.metadata_type == av1_metadata_type::kHdrCll;
    hdr10plus_ += place.hdr10plus;
    any_hdr10plus_ = any_hdr10plus_ || place.hdr10plus;
  }
}

std::vector<std::string> Av1Hdr10PlusLayout::faults() {
  // No further OBU arrives to close the last unit, so it is judged here.
  close_unit();
  std::vector<std::string> out;
  // A stream without any HDR10+ is not held to these rules.
  if (!any_hdr10plus_) return out;
  if (without_.units > 0)
    out.push_back(unit_text(without_.first, without_.first_at) +
                  " shows a frame without an HDR10+ metadata OBU of its own (AV1 carries one in every temporal unit "
                  "that shows a frame)" + in_all(without_.units));
  if (unshown_.units > 0)
    out.push_back(unit_text(unshown_.first, unshown_.first_at) +
                  " shows no frame but carries HDR10+ metadata (a frame that is not shown carries none)" +
                  in_all(unshown_.units));
  if (several_.units > 0)
    out.push_back(unit_text(several_.first, several_.first_at) + " carries " + std::to_string(several_.first_count) +
                  " HDR10+ metadata OBUs for one shown frame" + in_all(several_.units));
  if (!mastering_)
    out.push_back("no mastering display colour volume metadata OBU (metadata_hdr_mdcv): HDR10+ in AV1 needs one");
  if (!light_) out.push_back("no content light level metadata OBU (metadata_hdr_cll): HDR10+ in AV1 needs one");
  return out;
}

std::vector<std::string> av1_hdr10plus_layout_faults(InputStream& in, bool ivf) {
  Av1Hdr10PlusLayout layout;
  auto observer = [&layout](const ObuPlace& place) { layout.obu(place); };
  // The frames are dropped; only the observer's OBU places matter. Reading is not strict, so a
  // file that ends inside a unit still gets its layout judged.
  auto sink = [](CodedFrame) {};
  if (ivf)
    read_ivf(in, false, sink, observer);
  else
    read_av1_obu_stream(in, false, sink, observer);
  return layout.faults();
}

std::vector<std::string> av1_track_hdr10plus_layout_faults(InputStream& in, const std::string& name) {
  AvioInput io(in);
  AVFormatContext* raw = context_reading(io);
  // On failure avformat_open_input() frees the context itself, so ownership passes to `input` only
  // after success.
  if (avformat_open_input(&raw, name.c_str(), nullptr, nullptr) < 0) return {};
  std::unique_ptr<AVFormatContext, InputCloser> input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return {};
  int track = -1;
  for (unsigned i = 0; i < input->nb_streams && track < 0; ++i)
    if (input->streams[i]->codecpar->codec_id == AV_CODEC_ID_AV1) track = static_cast<int>(i);
  if (track < 0) return {};
  Av1Hdr10PlusLayout layout;
  const AVStream* av1 = input->streams[track];
  for (int i = 0; i < av1->nb_side_data; ++i)
    layout.track_states(av1->side_data[i].type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                        av1->side_data[i].type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL);
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  for (uint64_t index = 0; av_read_frame(input.get(), packet.get()) >= 0; ++index) {
    const ByteView data(packet->data, static_cast<size_t>(packet->size));
    // Without a byte position the packet's index stands in, which still tells neighbouring packets
    // apart.
    const uint64_t at = packet->pos >= 0 ? static_cast<uint64_t>(packet->pos) : index;
    const bool ours = packet->stream_index == track;
    try {
      // split_obus() finishes before the first OBU is handed on, so a packet it rejects adds
      // nothing to the tallies. Other tracks' packets give an empty list.
      for (const Obu& obu : ours ? split_obus(data) : std::vector<Obu>{}) {
        ObuPlace place;
        place.unit = at;
        place.type = obu.type;
        place.offset = at + obu.offset;
        if (obu_leads_with_frame_bits(obu.type) && obu.payload.size > 0) place.leading_byte = obu.payload[0];
        size_t read = 0;
        if (obu.type == av1_obu_type::kMetadata && read_leb128(obu.payload, &read, &place.metadata_type))
          place.hdr10plus = hdr10plus_from_obu(obu).has_value();
        layout.obu(place);
      }
    } catch (const ParseError&) {
      // A damaged packet: the metadata reader reports it.
    }
    // Outside the try, so a damaged packet is released too before the next read.
    av_packet_unref(packet.get());
  }
  return layout.faults();
}

}  // namespace velmora_media
