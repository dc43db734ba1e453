// HDR10+ payloads of the video track of a container file (Matroska, WebM,
// MP4, ...), demuxed with libavformat.
#ifndef VELMORA_TOOLS_MEDIA_CONTAINER_READER_H
#define VELMORA_TOOLS_MEDIA_CONTAINER_READER_H

#include <functional>
#include <string>
#include <vector>

#include "media/byte_view.h"
#include "media/coded_frame.h"
#include "media/input_stream.h"

namespace velmora_media {

struct ContainerFrames {
  std::string format;  // libavformat's name for the container
  std::string codec;   // "HEVC" or "AV1"
  std::vector<CodedFrame> frames;  // decoding order, keyed by timestamp
};

// Reads the first HEVC or AV1 video track of `path`. HEVC packets are
// length-prefixed (hvcC in the codec private data) or Annex B; AV1 packets
// are temporal units in the low-overhead format. Throws ParseError when
// the file cannot be opened, holds no such track, or a packet is
// malformed (positioned "packet N at byte M"). libavformat reads `in`
// itself, once: a pipe works where the container needs no seeking.
// `strict` as for HevcAccessUnits.
ContainerFrames read_container(InputStream& in, const std::string& name, bool strict = true);
// The same, handing each frame on as soon as it is read (decoding order,
// keyed by its packet's timestamp); `opened` gets the format and codec
// before the first frame, its frames stay empty.
void read_container(InputStream& in, const std::string& name, bool strict,
                    const std::function<void(CodedFrame)>& sink, ContainerFrames& opened);
ContainerFrames read_container(const std::string& path);

// True when libavformat recognises `head`, the first bytes of the file
// `name`, as a container.
bool looks_like_container(const std::string& name, ByteView head);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_CONTAINER_READER_H
