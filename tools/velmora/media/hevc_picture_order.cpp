/*
 * Picks a few fields out of parameter sets, stores them by id, and combines them with a picture's
 * first slice header to give a sequence number and a picture order count. The slice names a PPS
 * and the PPS names an SPS, so both must be stored before the slice arrives. The count also
 * depends on earlier pictures, so slices must come in decoding order, one call per picture.
 */
#include "media/hevc_picture_order.h"

#include <string>

#include "media/parse_error.h"
#include "media/rbsp_reader.h"

namespace velmora_media {

namespace {

// profile_tier_level(1, max_sub_layers_minus1): only skipped.
void skip_profile_tier_level(RbspReader& r, unsigned max_sub_layers_minus1) {
  r.skip(88);  // general profile space, tier, idc, compatibility and constraint flags
  r.skip(8);   // general_level_idc
  bool profile_present[8] = {}, level_present[8] = {};
  for (unsigned i = 0; i < max_sub_layers_minus1; ++i) {
    profile_present[i] = r.flag();
    level_present[i] = r.flag();
  }
  // When any sub-layer is flagged, the flag pairs are padded to eight: with 2 sub-layers, 4 bits
  // are read and 12 skipped, 16 in all.
  if (max_sub_layers_minus1 > 0) r.skip(2 * (8 - max_sub_layers_minus1));
  for (unsigned i = 0; i < max_sub_layers_minus1; ++i) {
    if (profile_present[i]) r.skip(88);
    if (level_present[i]) r.skip(8);
  }
}

// Sub-layer non-reference pictures, RADL and RASL pictures do not update
// the previous TemporalId-0 picture order count.
bool updates_prev_tid0(const HevcNalHeader& h) {
  if (h.temporal_id != 0) return false;
  // Among types 0 to 14 the even ones are the non-reference kind: type 0 leaves the count alone,
  // type 1 updates it.
  if (h.type <= 14 && h.type % 2 == 0) return false;
  return !(h.type >= 6 && h.type <= 9);
}

}  // namespace

void HevcPictureOrder::add_sps(ByteView rbsp) {
  RbspReader r(rbsp);
  r.skip(4);  // sps_video_parameter_set_id
  const unsigned max_sub_layers_minus1 = r.bits(3);
  r.skip(1);  // sps_temporal_id_nesting_flag
  // Checked before the skip below, whose loops index arrays of 8 by this value.
  if (max_sub_layers_minus1 > 6) throw ParseError("SPS", "sps_max_sub_layers_minus1 above 6");
  skip_profile_tier_level(r, max_sub_layers_minus1);
  const uint32_t id = r.exp_golomb();
  if (id >= sps_.size()) throw ParseError("SPS", "sps_seq_parameter_set_id above 15");
  Sps sps;
  const uint32_t chroma_format_idc = r.exp_golomb();
  if (chroma_format_idc == 3) sps.separate_colour_plane = r.flag();
  r.exp_golomb();  // pic_width_in_luma_samples
  r.exp_golomb();  // pic_height_in_luma_samples
  if (r.flag()) {  // conformance_window_flag
    for (int i = 0; i < 4; ++i) r.exp_golomb();
  }
  r.exp_golomb();  // bit_depth_luma_minus8
  r.exp_golomb();  // bit_depth_chroma_minus8
  const uint32_t log2_max_poc_lsb_minus4 = r.exp_golomb();
  if (log2_max_poc_lsb_minus4 > 12)
    throw ParseError("SPS", "log2_max_pic_order_cnt_lsb_minus4 above 12");
  sps.log2_max_poc_lsb = log2_max_poc_lsb_minus4 + 4;
  sps.present = true;
  // Stored only once all fields have parsed, so a set that throws leaves the earlier one with this
  // id in place.
  sps_[id] = sps;
}

void HevcPictureOrder::add_pps(ByteView rbsp) {
  RbspReader r(rbsp);
  const uint32_t id = r.exp_golomb();
  if (id >= pps_.size()) throw ParseError("PPS", "pps_pic_parameter_set_id above 63");
  Pps pps;
  pps.sps_id = r.exp_golomb();
  // first_slice indexes sps_ with this value unchecked. Only the range is tested here, so a PPS
  // may precede its SPS.
  if (pps.sps_id >= sps_.size()) throw ParseError("PPS", "pps_seq_parameter_set_id above 15");
  r.skip(1);  // dependent_slice_segments_enabled_flag
  pps.output_flag_present = r.flag();
  pps.extra_slice_header_bits = r.bits(3);
  pps.present = true;
  pps_[id] = pps;
}

std::optional<PresentationKey> HevcPictureOrder::first_slice(const HevcNalHeader& h,
                                                             ByteView rbsp) {
  RbspReader r(rbsp);
  r.skip(1);  // first_slice_segment_in_pic_flag, known to be 1
  const bool irap = is_hevc_irap(h.type);
  if (irap) r.skip(1);  // no_output_of_prior_pics_flag
  const uint32_t pps_id = r.exp_golomb();
  if (pps_id >= pps_.size()) throw ParseError("slice header", "slice_pic_parameter_set_id above 63");
  const Pps& pps = pps_[pps_id];
  // Returns before any sequence state changes, so an unkeyed picture does not count as the first
  // one.
  if (!pps.present || !sps_[pps.sps_id].present) return std::nullopt;
  const Sps& sps = sps_[pps.sps_id];
  r.skip(pps.extra_slice_header_bits);
  r.exp_golomb();  // slice_type
  if (pps.output_flag_present) r.skip(1);
  if (sps.separate_colour_plane) r.skip(2);

  const bool idr = h.type == hevc_nal_type::kIdrWRadl || h.type == hevc_nal_type::kIdrNLp;
  // IDR and BLA pictures always start a coded video sequence; a CRA picture
  // does when it comes first or after an end of sequence.
  const bool new_sequence =
      irap && (h.type != hevc_nal_type::kCra || first_picture_ || after_end_of_sequence_);
  // The first picture keeps sequence 0; later starts raise the number, so their restarted counts
  // still sort after the previous sequence.
  if (new_sequence && !first_picture_) ++sequence_;
  if (new_sequence) rasl_dropped_ = !idr;
  last_dropped_ = rasl_dropped_ && (h.type == hevc_nal_type::kRaslN || h.type == hevc_nal_type::kRaslR);
  first_picture_ = false;
  after_end_of_sequence_ = false;

  int64_t poc = 0;
  if (!idr) {
    const int64_t max_lsb = int64_t{1} << sps.log2_max_poc_lsb;
    const int64_t lsb = r.bits(sps.log2_max_poc_lsb);
    int64_t msb = 0;
    if (!new_sequence) {
      // The mask also works for a negative count: with max_lsb 16, -3 splits into lsb 13 and msb
      // -16.
      const int64_t prev_lsb = prev_tid0_poc_ & (max_lsb - 1);
      const int64_t prev_msb = prev_tid0_poc_ - prev_lsb;
      // The slice carries only the low bits, so a jump of half the range or more means they
      // wrapped. With max_lsb 16 and previous count 30 (lsb 14, msb 16), lsb 2 gives 32 + 2 = 34;
      // with previous count 33, lsb 15 gives 16 + 15 = 31.
      if (lsb < prev_lsb && prev_lsb - lsb >= max_lsb / 2)
        msb = prev_msb + max_lsb;
      else if (lsb > prev_lsb && lsb - prev_lsb > max_lsb / 2)
        msb = prev_msb - max_lsb;
      else
        msb = prev_msb;
    }
    poc = msb + lsb;
  }
  if (updates_prev_tid0(h)) prev_tid0_poc_ = poc;
  return PresentationKey{sequence_, poc};
}

}  // namespace velmora_media
