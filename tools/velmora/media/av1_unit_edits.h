// The edits of AV1 temporal units: HDR10+ metadata OBUs taken out, and a
// metadata OBU of type ITU-T T.35 with the frame's payload (and, in units
// with a sequence header, the static metadata asked for) placed after the
// temporal delimiter and sequence header, before the frame's OBUs.
#ifndef VELMORA_TOOLS_MEDIA_AV1_UNIT_EDITS_H
#define VELMORA_TOOLS_MEDIA_AV1_UNIT_EDITS_H

#include <vector>

#include "media/av1_stream.h"
#include "media/metadata_changes.h"
#include "media/unit_numbering.h"

namespace velmora_media {

// Takes each OBU into the unit layouts of `numbering`. `ivf`: units are
// IVF frames, whose 12-byte header lies before the unit's position.
void take_av1_obu(UnitNumbering& numbering, const ObuPlace& place, const MetadataChanges& changes, bool ivf,
                  RewriteReport& report);

// The unit's edits in offset order, with `payload` (or none) as its
// frame's HDR10+; an IVF frame's size field is rewritten to match.
std::vector<ByteEdit> av1_unit_edits(const UnitLayout& unit, const std::vector<uint8_t>* payload,
                                     const MetadataChanges& changes);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_AV1_UNIT_EDITS_H
