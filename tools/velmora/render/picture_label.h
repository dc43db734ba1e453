// Text drawn onto a rendered picture (with cairo), for side-by-side views.
#ifndef VELMORA_TOOLS_RENDER_PICTURE_LABEL_H
#define VELMORA_TOOLS_RENDER_PICTURE_LABEL_H

#include <cstdint>
#include <string>
#include <vector>

namespace velmora_cli {

// White text of `size` pixels on a dark box whose top left corner is at
// (x, y), blended into the 16-bit RGB codes of a width x height picture and
// cut at its edges.
void draw_label(uint16_t* codes, int width, int height, int x, int y, const std::string& text, double size);

// The width in pixels of the box draw_label() draws for `text` at `size`.
double label_width(const std::string& text, double size);

// The size, at most `size`, at which each of `texts` fits in a box no wider
// than `room` pixels: captions of a picture too narrow for its height.
double size_to_fit(const std::vector<std::string>& texts, double size, double room);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_PICTURE_LABEL_H
