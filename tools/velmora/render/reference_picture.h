// Another renderer's picture of a frame, to measure beside ours: a PNG of
// 8 or 16 bits per channel, RGB, its samples PQ-coded absolute Display P3
// light (what `render --encode pq` writes, and how reference renders of
// the picture fixtures are kept).
#ifndef VELMORA_TOOLS_RENDER_REFERENCE_PICTURE_H
#define VELMORA_TOOLS_RENDER_REFERENCE_PICTURE_H

#include <string>
#include <vector>

namespace velmora_cli {

// The picture's linear Display P3 light, cd/m2, three floats a pixel, row
// by row. Throws CommandError when `path` is no such PNG, is damaged or
// truncated, or is not `width` x `height` (checked before its rows are
// read, so that a huge header allocates nothing).
std::vector<float> read_reference_picture(const std::string& path, int width, int height);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_REFERENCE_PICTURE_H
