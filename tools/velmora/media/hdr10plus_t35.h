// Recognition of HDR10+ among ITU-T T.35 user data.
#ifndef VELMORA_TOOLS_MEDIA_HDR10PLUS_T35_H
#define VELMORA_TOOLS_MEDIA_HDR10PLUS_T35_H

#include "media/byte_view.h"

namespace velmora_media {

// True when `t35` (starting at the country code) begins B5 00 3C 00 01 04:
// country United States, provider 0x003C, provider-oriented code 0x0001 and
// ST 2094 application identifier 4 (ST 2094-40).
inline bool is_hdr10plus_t35(ByteView t35) {
  static const uint8_t kHeader[6] = {0xB5, 0x00, 0x3C, 0x00, 0x01, 0x04};
  if (t35.size < sizeof kHeader) return false;
  for (size_t i = 0; i < sizeof kHeader; ++i)
    if (t35[i] != kHeader[i]) return false;
  return true;
}

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HDR10PLUS_T35_H
