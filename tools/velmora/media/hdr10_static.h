// HDR10's static metadata, as an encoder's command line writes it and as
// HEVC SEI messages and AV1 metadata OBUs carry it. Players take a stream
// for HDR10 (and so for HDR10+) only when it states both.
#ifndef VELMORA_TOOLS_MEDIA_HDR10_STATIC_H
#define VELMORA_TOOLS_MEDIA_HDR10_STATIC_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

// The mastering display colour volume in HEVC's units: chromaticities in
// steps of 0.00002 (0 to 50000), luminance in steps of 0.0001 cd/m2.
struct MasteringDisplay {
  uint16_t green_x = 0, green_y = 0, blue_x = 0, blue_y = 0, red_x = 0, red_y = 0;
  uint16_t white_x = 0, white_y = 0;
  uint32_t max_luminance = 0, min_luminance = 0;
};

// Content light level: MaxCLL and MaxFALL in cd/m2.
struct ContentLight {
  uint16_t max_cll = 0, max_fall = 0;
};

class StaticMetadataError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// "G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)" in the units above, as x265 and
// the HDR10+ tools take it, e.g. Display P3 at 1000 cd/m2:
// "G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50)".
// Throws StaticMetadataError naming what is wrong.
MasteringDisplay parse_mastering_display(const std::string& text);
// "MaxCLL,MaxFALL", each 0 to 65535. Throws StaticMetadataError.
ContentLight parse_content_light(const std::string& text);

// The HEVC SEI payloads (mastering_display_colour_volume, 24 bytes;
// content_light_level_info, 4 bytes).
std::vector<uint8_t> hevc_mastering_display_payload(const MasteringDisplay& m);
std::vector<uint8_t> hevc_content_light_payload(const ContentLight& c);

// The same payloads read back; nullopt for one of another size.
std::optional<MasteringDisplay> read_hevc_mastering_display(ByteView payload);
std::optional<ContentLight> read_hevc_content_light(ByteView payload);

// The AV1 metadata bodies after metadata_type (metadata_hdr_mdcv: red,
// green, blue and white in 0.16 fixed point, luminance max in 24.8 and min
// in 18.14; metadata_hdr_cll), converted from HEVC's units by rounding.
std::vector<uint8_t> av1_mastering_display_body(const MasteringDisplay& m);
std::vector<uint8_t> av1_content_light_body(const ContentLight& c);
// The same bodies read back (what follows them, the OBU's trailing bits,
// is left), in HEVC's units; nullopt for one that is too short.
std::optional<MasteringDisplay> read_av1_mastering_display(ByteView body);
std::optional<ContentLight> read_av1_content_light(ByteView body);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HDR10_STATIC_H
