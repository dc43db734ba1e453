// Rendered pictures as 16-bit RGB PNG files that say what they hold.
#ifndef VELMORA_TOOLS_RENDER_PNG_PICTURE_H
#define VELMORA_TOOLS_RENDER_PNG_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "render/display_encoding.h"

namespace velmora_cli {

// The PNG file of `codes` (width x height pixels, R G B, 16 bits each) in
// Display P3 with `encoding`: a cICP chunk, and for the sRGB curve and
// linear light an ICC profile (made with lcms2) for viewers that read no
// cICP.
std::string png_picture(const uint16_t* codes, int width, int height, Encoding encoding);

// The ICC profile such a file embeds for `encoding` (none for PQ): the
// same bytes on every run (a fixed creation date, no profile ID).
std::vector<uint8_t> display_p3_profile(Encoding encoding);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_PNG_PICTURE_H
