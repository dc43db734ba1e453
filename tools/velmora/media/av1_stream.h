// Raw OBU and IVF files read as a stream: only metadata OBUs are kept, the
// coded pictures between them are skipped.
#ifndef VELMORA_TOOLS_MEDIA_AV1_STREAM_H
#define VELMORA_TOOLS_MEDIA_AV1_STREAM_H

#include <functional>
#include <vector>

#include "media/coded_frame.h"
#include "media/input_stream.h"

namespace velmora_media {

// Hands each temporal unit on as soon as it is complete, in file order.
using CodedFrameSink = std::function<void(CodedFrame)>;

// Where an OBU lies and what it is, for a rewriter of the stream: every
// OBU read is reported once its payload has been read or skipped.
struct ObuPlace {
  uint64_t unit = 0;    // its temporal unit's position (the CodedFrame's)
  unsigned type = 0;
  uint64_t offset = 0;  // file offset of its header
  uint64_t end = 0;     // file offset after its payload
  // A metadata OBU whose payload was read: its metadata_type; 0 otherwise
  // (a type no OBU has).
  uint64_t metadata_type = 0;
  bool hdr10plus = false;
  // A sequence header, frame header or frame OBU: its payload's first byte
  // (reduced_still_picture_header, show_existing_frame and show_frame lie
  // in it); -1 otherwise, or for an empty one.
  int leading_byte = -1;
};
using ObuObserver = std::function<void(const ObuPlace&)>;

// A file cut short inside its last temporal unit: with `strict` a
// ParseError; otherwise the complete units are handed on, then the cut one
// as a unit no decoder shows (shown false), its damage saying where the
// file ends, and reading stops.

// A raw OBU file: temporal units begin at temporal delimiters. Throws
// ParseError, positioned in file bytes.
void read_av1_obu_stream(InputStream& in, bool strict, const CodedFrameSink& sink,
                         const ObuObserver& observer = {});
std::vector<CodedFrame> read_av1_obu_stream(InputStream& in);

// An IVF file: a 32-byte header ("DKIF"), then frames of a 12-byte header
// (size, 64-bit timestamp) and one temporal unit each. Frames are keyed by
// their timestamps.
void read_ivf(InputStream& in, bool strict, const CodedFrameSink& sink, const ObuObserver& observer = {});
std::vector<CodedFrame> read_ivf(InputStream& in);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_AV1_STREAM_H
