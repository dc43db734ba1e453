// The edits of HEVC access units: HDR10+ SEI messages taken out, and one
// prefix SEI NAL unit with the frame's payload (and, at random access
// points, the static metadata asked for) placed before the first slice
// segment of the picture.
#ifndef VELMORA_TOOLS_MEDIA_HEVC_UNIT_EDITS_H
#define VELMORA_TOOLS_MEDIA_HEVC_UNIT_EDITS_H

#include <cstdint>
#include <vector>

#include "media/annexb.h"
#include "media/hevc_access_units.h"
#include "media/hevc_nal.h"
#include "media/hevc_sei.h"
#include "media/metadata_changes.h"
#include "media/unit_numbering.h"

namespace velmora_media {

// `length_size` 0: Annex B, start codes before each NAL unit; 1 to 4: a
// container's packets, each NAL unit after a big-endian length field of
// that many bytes.
class HevcLayoutReader {
 public:
  HevcLayoutReader(UnitNumbering& numbering, const MetadataChanges& changes, unsigned length_size,
                   RewriteReport& report)
      : numbering_(numbering), changes_(changes), length_size_(length_size), report_(report) {}

  // Hears `units`' NAL units and SEI messages, and leaves payloads out of
  // its frames (the rewrite has its own). `by_packet`: a container's
  // packet is one unit, whatever it holds.
  void attach(HevcAccessUnits& units, bool by_packet);

  // Each NAL unit as HevcAccessUnits observes it. Throws ParseError on an
  // SEI NAL unit it cannot read.
  void nal(const NalUnit& nal, const HevcNalHeader& header, bool begins_unit);
  // The messages of each SEI NAL unit of layer 0, after nal() has taken
  // the unit: prefix ones as HevcAccessUnits observes them.
  void sei(const NalUnit& nal, const HevcNalHeader& header, const std::vector<SeiMessage>& messages);

 private:
  UnitNumbering& numbering_;
  const MetadataChanges& changes_;
  unsigned length_size_;
  RewriteReport& report_;
  std::vector<uint8_t> scratch_;
  std::vector<bool> drop_;
};

// The unit's edits in offset order, with `payload` (or none) as its
// frame's HDR10+; its removals are moved into them.
std::vector<ByteEdit> hevc_unit_edits(UnitLayout& unit, const std::vector<uint8_t>* payload,
                                      const MetadataChanges& changes, unsigned length_size);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HEVC_UNIT_EDITS_H
