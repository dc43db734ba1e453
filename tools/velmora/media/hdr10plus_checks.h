// The checks HDR10+ tools apply beyond what the syntax and the library's
// validity test require.
#ifndef VELMORA_TOOLS_MEDIA_HDR10PLUS_CHECKS_H
#define VELMORA_TOOLS_MEDIA_HDR10PLUS_CHECKS_H

#include <string>
#include <vector>

#include "velmora/parsed_metadata.h"

namespace velmora_media {

// HDR10+ tools take a Bezier curve of at most this many anchors (the
// payload's four bits could carry 15).
constexpr unsigned kHdr10PlusLargestAnchors = 9;

// The two kinds of HDR10+ record: A, statistics alone (no curve and no
// target display); B, a curve for a target display (its flag, a target
// and at least one anchor). A record of neither kind is refused by HDR10+
// tools and read differently by each device.
enum class Hdr10PlusProfile { a, b, neither };
Hdr10PlusProfile hdr10plus_profile(const HDR10PlusParsedMetaData& record);

// One line per problem with a decoded record, empty when it has none:
// - application_version other than 1, or num_windows other than 1;
// - targeted_system_display_maximum_luminance above 10000 cd/m2;
// - maxscl, average_maxrgb or a percentile above 100000 (10000 cd/m2);
// - a distribution other than the layouts in use: percentages
//   1, 5, 10, 25, 50, 75, 90, 95, 99 (nine entries) or the same with 98
//   before 99 (ten entries);
// - a record of neither profile;
// - a Bezier curve with a targeted display luminance of 0, or more than
//   kHdr10PlusLargestAnchors anchors;
// - a knee point at the end of the range (4095) or anchors that fall, with
//   which no monotone curve is drawn;
// - a peak-luminance matrix announced outside 2 to 25 rows or columns.
std::vector<std::string> hdr10plus_warnings(const HDR10PlusParsedMetaData& record);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_HDR10PLUS_CHECKS_H
