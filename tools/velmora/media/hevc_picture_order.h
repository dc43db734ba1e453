// Presentation order of HEVC pictures from their picture order counts.
//
// An Annex B stream has no timestamps: its pictures come in decoding order,
// and the order in which they are shown follows from PicOrderCntVal, which
// restarts with each coded video sequence. This reads just enough of the
// sequence and picture parameter sets and of each picture's first slice
// segment header to derive it.
#ifndef VELMORA_TOOLS_MEDIA_HEVC_PICTURE_ORDER_H
#define VELMORA_TOOLS_MEDIA_HEVC_PICTURE_ORDER_H

#include <array>
#include <cstdint>
#include <optional>

#include "media/byte_view.h"
#include "media/hevc_nal.h"

namespace velmora_media {

// Sorts pictures into presentation order: by coded video sequence, then by
// picture order count within it.
struct PresentationKey {
  uint32_t sequence = 0;
  int64_t poc = 0;
  bool operator<(const PresentationKey& o) const {
    return sequence != o.sequence ? sequence < o.sequence : poc < o.poc;
  }
};

class HevcPictureOrder {
 public:
  // Parameter sets, RBSP after the two-byte NAL header. Throw ParseError
  // on a malformed set.
  void add_sps(ByteView rbsp);
  void add_pps(ByteView rbsp);
  // An end-of-sequence NAL unit: the next picture starts a new sequence.
  void end_of_sequence() { after_end_of_sequence_ = true; }

  // The key of the picture whose first slice segment this is (RBSP after
  // the NAL header). Empty when the parameter sets it refers to have not
  // been seen; throws ParseError on a malformed header.
  std::optional<PresentationKey> first_slice(const HevcNalHeader& header, ByteView rbsp);

  // True when the picture just keyed is a RASL picture of a CRA or BLA
  // picture that began a sequence: its references are missing, so decoders
  // drop it and it is never shown.
  bool last_picture_dropped() const { return last_dropped_; }

 private:
  struct Sps {
    bool present = false;
    bool separate_colour_plane = false;
    unsigned log2_max_poc_lsb = 4;
  };
  struct Pps {
    bool present = false;
    unsigned sps_id = 0;
    bool output_flag_present = false;
    unsigned extra_slice_header_bits = 0;
  };

  std::array<Sps, 16> sps_{};
  std::array<Pps, 64> pps_{};
  bool first_picture_ = true;
  bool after_end_of_sequence_ = false;
  bool rasl_dropped_ = false;
  bool last_dropped_ = false;
  uint32_t sequence_ = 0;
  int64_t prev_tid0_poc_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HEVC_PICTURE_ORDER_H
