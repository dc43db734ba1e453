// AV1 open bitstream units: the low-overhead format, metadata OBUs of type
// ITU-T T.35, and temporal units of raw OBU and IVF files.
#ifndef VELMORA_TOOLS_MEDIA_AV1_OBU_H
#define VELMORA_TOOLS_MEDIA_AV1_OBU_H

#include <cstdint>
#include <optional>
#include <vector>

#include "media/byte_view.h"
#include "media/coded_frame.h"

namespace velmora_media {

namespace av1_obu_type {
constexpr unsigned kSequenceHeader = 1, kTemporalDelimiter = 2, kMetadata = 5;
constexpr unsigned kFrameHeader = 3, kTileGroup = 4, kFrame = 6, kRedundantFrameHeader = 7, kTileList = 8;
}
namespace av1_metadata_type {
constexpr uint64_t kHdrCll = 1, kHdrMdcv = 2;
}
constexpr uint64_t kAv1MetadataItutT35 = 4;

// A sequence header, frame header or frame OBU, whose first payload byte
// tells whether it shows a frame.
inline bool obu_leads_with_frame_bits(unsigned type) {
  return type == av1_obu_type::kSequenceHeader || type == av1_obu_type::kFrameHeader || type == av1_obu_type::kFrame;
}

// leb128(): at most eight bytes, the value below 2^32 as AV1 requires.
// False when it runs past the end or is larger.
bool read_leb128(ByteView b, size_t* at, uint64_t* value);
// The fewest bytes that hold `value`.
void write_leb128(uint64_t value, std::vector<uint8_t>& out);

// A metadata OBU (with its size field, no extension header) of
// `metadata_type` whose payload after the type is `body` (whole bytes),
// closed by its trailing bits.
std::vector<uint8_t> metadata_obu(uint64_t metadata_type, ByteView body);

struct Obu {
  unsigned type = 0;
  // Offset of the OBU header within the buffer that was split.
  size_t offset = 0;
  ByteView payload;
};

// The OBUs of a buffer in the low-overhead format. An OBU without a size
// field runs to the end of the buffer. Throws ParseError ("OBU at byte N")
// when a header, a size or a payload runs past the end, or the forbidden
// bit is set.
std::vector<Obu> split_obus(ByteView buffer);

// The T.35 bytes of an HDR10+ metadata OBU (type ITU-T T.35, country code
// 0xB5, then 00 3C 00 01 04): the OBU's country code followed by the rest of
// its payload without the trailing bits. Empty for any other OBU.
std::optional<std::vector<uint8_t>> hdr10plus_from_obu(const Obu& obu);

// One temporal unit's frame record: the HDR10+ payload of its first such
// metadata OBU. `position` is the unit's offset in the file.
CodedFrame av1_temporal_unit(ByteView unit, uint64_t position);

// A raw OBU file: temporal units begin at temporal delimiters. Throws
// ParseError, positioned in file bytes.
std::vector<CodedFrame> read_av1_obu_stream(ByteView file);

// An IVF file: a 32-byte header ("DKIF"), then frames of a 12-byte header
// (size, 64-bit timestamp) and one temporal unit each. Frames are keyed by
// their timestamps.
std::vector<CodedFrame> read_ivf(ByteView file);

bool looks_like_ivf(ByteView file);
bool looks_like_av1_obu_stream(ByteView file);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_AV1_OBU_H
