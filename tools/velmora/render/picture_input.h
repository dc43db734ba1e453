// An input with pictures and its HDR10+ metadata, frame by frame.
#ifndef VELMORA_TOOLS_RENDER_PICTURE_INPUT_H
#define VELMORA_TOOLS_RENDER_PICTURE_INPUT_H

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/decoded_frames.h"
#include "host/lut_generation.h"
#include "render/frame_mapping.h"
#include "render/picture_source.h"
#include "support/command.h"

namespace CLI {
class App;
}

namespace velmora_cli {

// Throws CommandError when `path` is not a regular file (its pictures and
// its metadata are read in two passes; a FIFO's or a device's bytes would be
// gone for the second), or holds no pictures (a payload or JSON), before a
// decoder gives a vaguer reason.
void check_picture_input(const std::string& path);

// --assume-pq: a transfer, primaries or matrix the stream leaves
// unspecified is taken as PQ BT.2020 without the warning below.
void add_assume_pq_flag(CLI::App& sub, bool& assume_pq);

// After the first picture: one warning naming what `source` took as PQ
// BT.2020 because the stream left it unspecified, unless `assume_pq`.
void warn_of_assumptions(const PictureSource& source, bool assume_pq, Io& io);

// The metadata of `path` read as `velmora lut` reads it. `decode_order`:
// absent where the command does not offer --decode-order; false warns of
// a stream that looks written in decoding order; true reads it so.
DecodedInput picture_metadata(const std::string& path, std::optional<bool> decode_order = std::nullopt);

// The frames' mappings, one per payload, made when first asked for.
class FrameMappings {
 public:
  FrameMappings(const DecodedInput& input, const Display& display) : input_(input), display_(display) {}

  // The mapping of frame `frame` (presentation order), or null when the
  // frame has no metadata. Throws CommandError naming the frame when the
  // library refuses its payload.
  std::shared_ptr<const FrameMapping> of_frame(size_t frame);

 private:
  const DecodedInput& input_;
  Display display_;
  std::map<size_t, std::shared_ptr<const FrameMapping>> by_payload_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_PICTURE_INPUT_H
