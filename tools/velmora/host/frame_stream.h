// The input read frame by frame for the subcommands: each frame goes to a
// command's sink as it comes out of the presentation window, with its
// payload decoded on demand; warnings of what was skipped are written on
// the way.
#ifndef VELMORA_TOOLS_HOST_FRAME_STREAM_H
#define VELMORA_TOOLS_HOST_FRAME_STREAM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/decoded_frames.h"
#include "host/input_options.h"
#include "media/metadata_input.h"
#include "media/presentation_window.h"

namespace velmora_cli {

// What a read handed on, for the commands' closing lines.
struct StreamedInput {
  velmora_media::InputInfo info;
  size_t frames = 0;    // handed on, presentation order
  size_t payloads = 0;  // found, decoding order
  unsigned ignored_payloads = 0;
  size_t damage = 0;          // skipped parts of the input
  size_t other_payloads = 0;  // frames' second, different payloads
};

// The name the input is known by in messages: its path, "standard input"
// or "hex payload".
std::string input_name(const InputOptions& options);

// Reads the input into `sink`, frame by frame. Unless the options say the
// command reports damage itself, the first damaged parts are warned of as
// they come; a frame's second, different payloads, and frames out of the
// window's reach, once at the end. A StopReading from the sink ends the
// read early. Throws InputError, CommandError or UsageError.
StreamedInput stream_input(const InputOptions& options, velmora_media::FrameSink& sink);

// Records of the last few distinct payloads, decoded as the library's
// entry decodes them: a scene's frames share one, so each is decoded once.
class PayloadDecoder {
 public:
  PayloadDecoder() { kept_.reserve(kKept); }  // never moved: references stay good
  // Good until kKept other payloads have been decoded.
  const DecodedPayload& operator()(const velmora_media::StreamPayload& payload);

 private:
  static constexpr size_t kKept = 8;
  struct Kept {
    std::vector<uint8_t> bytes;
    DecodedPayload decoded;
  };
  std::vector<Kept> kept_;
  size_t next_ = 0;
};

// Scenes as runs of frames with identical metadata (a JSON file's SceneId
// when it has one), counted from 0 as the frames come; frames without
// metadata form their own run.
class SceneCounter {
 public:
  // The scene of `frame`, the next in presentation order.
  uint32_t scene_of(const velmora_media::StreamFrame& frame);
  // Scenes so far.
  uint32_t count() const { return started_ ? scene_ + 1 : 0; }
  // `frame` began its scene (valid after scene_of()).
  bool starts_scene() const { return starts_; }

 private:
  bool started_ = false, starts_ = false;
  uint32_t scene_ = 0;
  std::shared_ptr<velmora_media::StreamPayload> last_payload_;
  std::optional<uint32_t> last_scene_id_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_FRAME_STREAM_H
