// The rules of HDR10+ in AV1: one ITU-T T.35 metadata OBU in every
// temporal unit that shows a frame (a frame with show_frame, or one shown
// again with show_existing_frame), none in a unit that shows none, and the
// stream's mastering display and content light level metadata present.
#ifndef VELMORA_TOOLS_MEDIA_AV1_HDR10PLUS_LAYOUT_H
#define VELMORA_TOOLS_MEDIA_AV1_HDR10PLUS_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/av1_stream.h"
#include "media/input_stream.h"

namespace velmora_media {

class Av1Hdr10PlusLayout {
 public:
  // Each OBU as the stream readers report it, in file order.
  void obu(const ObuPlace& place);
  // A container's track states the static metadata itself.
  void track_states(bool mastering, bool light) {
    mastering_ = mastering_ || mastering;
    light_ = light_ || light;
  }
  // The rules the stream breaks, once it is read: one line a rule, the
  // first temporal unit that breaks it and how many do.
  std::vector<std::string> faults();

 private:
  struct Rule {
    size_t units = 0;        // temporal units that break it
    size_t first = 0;        // the first one's number
    uint64_t first_at = 0;   // and its file offset
    unsigned first_count = 0;
  };
  void close_unit();
  static void broken(Rule& rule, size_t unit, uint64_t at, unsigned count);

  bool open_ = false;
  size_t unit_ = 0;  // the number of the unit being read
  uint64_t unit_at_ = 0;
  unsigned shown_ = 0, hdr10plus_ = 0;
  bool reduced_still_picture_ = false, mastering_ = false, light_ = false, any_hdr10plus_ = false;
  Rule without_, unshown_, several_;
};

// Reads a raw OBU or IVF stream (`ivf`) for its layout alone. Throws what
// the readers throw.
std::vector<std::string> av1_hdr10plus_layout_faults(InputStream& in, bool ivf);
// The same for the AV1 track of a container (Matroska, MP4), each packet a
// temporal unit, named by its byte in the file; the track's own mastering
// display and content light level count. Nothing for a file without an
// AV1 track, or one libavformat cannot open (the metadata reader says why).
std::vector<std::string> av1_track_hdr10plus_layout_faults(InputStream& in, const std::string& name);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_AV1_HDR10PLUS_LAYOUT_H
