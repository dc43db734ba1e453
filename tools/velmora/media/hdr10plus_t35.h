// Recognition of HDR10+ among ITU-T T.35 user data.
#ifndef VELMORA_TOOLS_MEDIA_HDR10PLUS_T35_H
#define VELMORA_TOOLS_MEDIA_HDR10PLUS_T35_H

#include <cstring>

#include "media/byte_view.h"
#include "velmora/parsed_metadata.h"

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

// A record with every field 0 but that header: what a writer of HDR10+
// (from JSON or measured from pictures) fills the rest of.
inline HDR10PlusParsedMetaData blank_hdr10plus_record() {
  HDR10PlusParsedMetaData m;
  std::memset(&m, 0, sizeof m);
  m.itu_t_t35_country_code = 0xB5;
  m.itu_t_t35_terminal_provider_code = 0x003C;
  m.itu_t_t35_terminal_provider_oriented_code = 0x0001;
  m.application_identifier = 4;
  m.application_version = 1;
  return m;
}

// Whether a distribution entry at `percentage` holds a percentile of
// maxRGB. Real HDR10+ metadata fills two of its nine entries with other
// things (docs/tool.md): at 5 % a near-peak average, above the 95th
// percentile, and at 10 % a share in percent; neither is a light level at
// its percentage.
inline bool holds_percentile(unsigned percentage) { return percentage != 5 && percentage != 10; }

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HDR10PLUS_T35_H
