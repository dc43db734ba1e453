// Rewrites the HDR10+ of an elementary stream (HEVC Annex B, AV1 raw OBUs
// or IVF) in one pass: read once, the edits of each unit applied as soon
// as its frame is known, every other byte copied as it was.
#ifndef VELMORA_TOOLS_MEDIA_STREAM_REWRITE_H
#define VELMORA_TOOLS_MEDIA_STREAM_REWRITE_H

#include <cstdint>
#include <functional>
#include <string>

#include "media/byte_edits.h"
#include "media/input_stream.h"
#include "media/metadata_changes.h"
#include "media/metadata_input.h"

namespace velmora_media {

// `in` is `path` opened (perhaps peeked at, to tell its kind), which is
// hevc, av1 or ivf. A regular file is read a second time for
// the copy (memory stays flat); a pipe's bytes are held from the read
// until the copy takes them, a few frames. Throws ParseError (positioned
// in file bytes), CarriedPayloadError, std::runtime_error on a read
// error, and what `write` throws.
RewriteReport rewrite_elementary_stream(InputStream& in, const std::string& path, InputKind kind,
                                        const EditedCopy::Write& write, const MetadataChanges& changes);

// Does what the rewrite does with a unit once its frame is known: asks for
// the payload, checks that a frame left without one shows none, and
// counts. Returns the payload or null.
class PayloadChoice {
 public:
  PayloadChoice(const MetadataChanges& changes, RewriteReport& report) : changes_(changes), report_(report) {}
  const std::vector<uint8_t>* choose(const size_t* number);

 private:
  const MetadataChanges& changes_;
  RewriteReport& report_;
  bool any_ = false;
  size_t first_ = 0;  // the first frame given a payload, in decoding order
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_STREAM_REWRITE_H
