// Rewrites the HDR10+ of a container's video track (Matroska, WebM, MP4):
// packets changed as the elementary streams are, remuxed by libavformat
// without re-encoding; timestamps, the other tracks, chapters, tags and
// the colour and mastering-display descriptions kept.
#ifndef VELMORA_TOOLS_MEDIA_CONTAINER_REWRITE_H
#define VELMORA_TOOLS_MEDIA_CONTAINER_REWRITE_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "media/input_stream.h"
#include "media/metadata_changes.h"

namespace velmora_media {

// Where the remuxed file goes.
struct ContainerTarget {
  // libavformat's name of the output format ("matroska", "webm", "mp4",
  // "mov"); empty: the input's own.
  std::string format;
  // Appends bytes.
  std::function<void(const uint8_t* bytes, size_t n)> append;
  // Writes over bytes already written (MP4's header at the end); unset for
  // an output that cannot be written again (a pipe), which then gets
  // Matroska without its index or fragmented MP4.
  std::function<void(uint64_t offset, const uint8_t* bytes, size_t n)> write_at;
  // HEVC in MP4: the sample entry, "hvc1" or "hev1"; empty: the input's,
  // else hvc1.
  std::string hevc_tag;
};

// libavformat's muxer for a file name's extension ("x.mkv": "matroska"),
// or empty when it names none that holds HEVC or AV1.
std::string container_format_for(const std::string& path);
// The muxer that writes the demuxer `input_format`'s files ("matroska,webm"
// gives "matroska"; "mov,mp4,m4a,3gp,3g2,mj2" gives "mp4").
std::string container_format_like(const std::string& input_format);

// Reads `in` (named `name`) with libavformat. Throws ParseError, the
// errors of the target's functions, CarriedPayloadError.
RewriteReport rewrite_container(InputStream& in, const std::string& name, const ContainerTarget& target,
                                const MetadataChanges& changes);

// Raw Annex B HEVC or AV1 OBUs (`raw_format`: "hevc", "obu"), read by
// libavformat at `frame_rate` frames a second (0: the rate the stream's
// timing information states, a ParseError when it states none), into a
// container: the packets get their timestamps from the frame rate.
RewriteReport rewrite_raw_into_container(InputStream& in, const std::string& name, const std::string& raw_format,
                                         double frame_rate, const ContainerTarget& target,
                                         const MetadataChanges& changes);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_CONTAINER_REWRITE_H
