/*
 * Prepares a file that carries both pictures and HDR10+ metadata for rendering. The path is vetted
 * first, then the metadata is read into a timeline whose frames point at shared payloads, and
 * FrameMappings turns those payloads into mappings for one display as frames ask for them.
 * FrameMappings keeps a reference to the decoded input, so that input must outlive it. Failures
 * carry the path or the frame in a CommandError.
 */
#include "render/picture_input.h"

#include <CLI/CLI.hpp>

#include <filesystem>

#include "support/command.h"
#include "host/host_block.h"
#include "host/input_options.h"
#include "media/decode_order.h"
#include "media/metadata_input.h"

namespace velmora_cli {

void check_picture_input(const std::string& path) {
  using velmora_media::InputKind;
  // The pictures are read apart from the metadata, each from the start of
  // the file: a pipe cannot be read twice.
  if (path == "-")
    throw CommandError("-: pictures are not read from standard input, only from files (a pipe cannot be read "
                       "twice: once for the metadata, once for the pictures)");
  // With an error_code, a failed query returns false instead of throwing filesystem_error, so a
  // path that cannot be examined also ends in the CommandError below.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    throw CommandError(path + (std::filesystem::exists(path, error) ? ": not a regular file; pictures are read from files"
                                                                    : ": no such file"));
  const InputKind kind = velmora_media::detect_input_kind(path);
  if (kind == InputKind::hex || kind == InputKind::t35 || kind == InputKind::json)
    throw CommandError(path + ": no pictures: it holds HDR10+ metadata alone");
}

void add_assume_pq_flag(CLI::App& sub, bool& assume_pq) {
  sub.add_flag("--assume-pq", assume_pq,
               "Take a transfer, primaries or matrix the stream leaves unspecified as PQ BT.2020 (as HDR10+ "
               "implies) without a warning");
}

// assumed() is filled while the first picture is checked; called before that, this finds it empty
// and stays silent.
void warn_of_assumptions(const PictureSource& source, bool assume_pq, Io& io) {
  if (assume_pq || source.assumed().empty()) return;
  io.err << "velmora: warning: " << source.name() << ": the stream leaves its " << source.assumed()
         << " unspecified; taken as PQ BT.2020, as its HDR10+ metadata implies (--assume-pq: no warning)\n";
}

DecodedInput picture_metadata(const std::string& path, std::optional<bool> decode_order) {
  velmora_media::MetadataInput input = velmora_media::read_metadata_input(path, velmora_media::InputKind::automatic);
  if (input.timeline.frames.empty()) throw CommandError(path + ": no frames");
  // The optional has three states: when it is absent neither comparison holds, and the order is
  // neither changed nor remarked on.
  if (decode_order == true)
    velmora_media::to_decode_order(input.timeline);
  else if (decode_order == false)
    warn_of_decode_order(input.info.name, velmora_media::order_changes(input.timeline));
  return decode_input(std::move(input));
}

std::shared_ptr<const FrameMapping> FrameMappings::of_frame(size_t frame) {
  const auto& frames = input_.input.timeline.frames;
  if (frame >= frames.size() || frames[frame].payload == velmora_media::kNoPayload) return nullptr;
  const size_t payload = frames[frame].payload;
  // Frames 0, 1 and 2 with payloads 3, 3 and 4 build two mappings: frame 1 reuses that of frame 0,
  // frame 2 replaces it.
  auto found = by_payload_.find(payload);
  if (found != by_payload_.end()) return found->second;
  const std::vector<uint8_t>& bytes = input_.input.timeline.payloads[payload];
  const std::string where = input_.input.info.name + ": " + frame_label(frame);
  if (bytes.size() > kHostPayloadCapacity)
    throw CommandError(where + ": the payload's " + std::to_string(bytes.size()) + " bytes exceed the " +
                       std::to_string(kHostPayloadCapacity) + " a host block holds");
  std::shared_ptr<const FrameMapping> mapping;
  try {
    mapping = std::make_shared<const FrameMapping>(bytes, input_.payloads[payload].record, display_);
  } catch (const CommandError& e) {
    throw CommandError(where + ": " + e.what());
  }
  // One kept: frames of a scene share a payload and come together.
  by_payload_.clear();
  by_payload_.emplace(payload, mapping);
  // A mapping handed out earlier lives on through its caller's shared_ptr after it leaves the map.
  return mapping;
}

}  // namespace velmora_cli
