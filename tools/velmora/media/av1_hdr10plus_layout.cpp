#include "media/av1_hdr10plus_layout.h"

#include "media/av1_obu.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

// The sequence header's reduced_still_picture_header, after seq_profile
// and still_picture; a frame header's show_existing_frame, then (after
// frame_type) show_frame.
constexpr unsigned kReducedStillPictureBit = 3, kShowExistingFrameBit = 7, kShowFrameBit = 4;

bool bit(int byte, unsigned at) { return ((static_cast<unsigned>(byte) >> at) & 1u) != 0; }

std::string unit_text(size_t unit, uint64_t at) {
  return "temporal unit " + std::to_string(unit) + " (" + at_byte(at) + ")";
}

std::string in_all(size_t units) {
  return units > 1 ? "; " + std::to_string(units) + " temporal units in all" : "";
}

}  // namespace

void Av1Hdr10PlusLayout::broken(Rule& rule, size_t unit, uint64_t at, unsigned count) {
  if (rule.units++ > 0) return;
  rule.first = unit;
  rule.first_at = at;
  rule.first_count = count;
}

void Av1Hdr10PlusLayout::close_unit() {
  if (!open_) return;
  open_ = false;
  if (shown_ > 0 && hdr10plus_ == 0) broken(without_, unit_, unit_at_, 0);
  if (shown_ == 0 && hdr10plus_ > 0) broken(unshown_, unit_, unit_at_, hdr10plus_);
  if (shown_ > 0 && hdr10plus_ > shown_) broken(several_, unit_, unit_at_, hdr10plus_);
  ++unit_;
}

void Av1Hdr10PlusLayout::obu(const ObuPlace& place) {
  if (!open_ || place.unit != unit_at_) {
    close_unit();
    open_ = true;
    unit_at_ = place.unit;
    shown_ = hdr10plus_ = 0;
  }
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
  close_unit();
  std::vector<std::string> out;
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
  auto sink = [](CodedFrame) {};
  if (ivf)
    read_ivf(in, false, sink, observer);
  else
    read_av1_obu_stream(in, false, sink, observer);
  return layout.faults();
}

}  // namespace velmora_media
