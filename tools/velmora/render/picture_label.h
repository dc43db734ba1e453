// Text drawn onto a rendered picture (with cairo), for side-by-side views.
#ifndef VELMORA_TOOLS_RENDER_PICTURE_LABEL_H
#define VELMORA_TOOLS_RENDER_PICTURE_LABEL_H

#include <cstdint>
#include <string>

namespace velmora_cli {

// White text of `size` pixels on a dark box whose top left corner is at
// (x, y), blended into the 16-bit RGB codes of a width x height picture and
// cut at its edges.
void draw_label(uint16_t* codes, int width, int height, int x, int y, const std::string& text, double size);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_PICTURE_LABEL_H
