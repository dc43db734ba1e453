/*
 * Splits AV1 data into OBUs, takes HDR10+ payloads out of them and builds metadata OBUs. For
 * reading, av1_temporal_unit() passes each OBU from split_obus() through hdr10plus_from_obu() and
 * hands what it finds to take_payload(). The readers that take a whole file wrap it in an
 * InputStream and call their stream overloads, so both forms share one parser.
 */
#include "media/av1_obu.h"

#include <string>

#include "media/av1_stream.h"
#include "media/hdr10plus_t35.h"
#include "media/parse_error.h"

namespace velmora_media {

// Seven bits a byte, lowest first: E5 8E 26 is 101 + (14 << 7) + (38 << 14) = 624485. `*at` moves
// past the bytes read even when the result is false.
bool read_leb128(ByteView b, size_t* at, uint64_t* value) {
  *value = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (*at >= b.size) return false;
    const uint64_t byte = b[(*at)++];
    *value |= (byte & 0x7Fu) << (7 * i);
    if ((byte & 0x80u) == 0) return *value <= UINT32_MAX;
  }
  // The eighth byte still announced another.
  return false;
}

void write_leb128(uint64_t value, std::vector<uint8_t>& out) {
  // The body runs once even for 0, which takes one byte; 300 becomes AC 02.
  do {
    const uint8_t low = static_cast<uint8_t>(value & 0x7Fu);
    value >>= 7;
    out.push_back(value != 0 ? static_cast<uint8_t>(low | 0x80u) : low);
  } while (value != 0);
}

std::vector<uint8_t> metadata_obu(uint64_t metadata_type, ByteView body) {
  std::vector<uint8_t> payload;
  write_leb128(metadata_type, payload);
  payload.insert(payload.end(), body.data, body.data + body.size);
  payload.push_back(0x80);  // trailing bits: a one, then zeros to the byte's end
  // Type 5 in bits 3 to 6 and the has-size bit give 0x2A.
  std::vector<uint8_t> obu = {static_cast<uint8_t>((av1_obu_type::kMetadata << 3) | 0x02u)};
  // The size counts the type, the body and the trailing byte, but not the header or itself.
  write_leb128(payload.size(), obu);
  obu.insert(obu.end(), payload.begin(), payload.end());
  return obu;
}

std::vector<Obu> split_obus(ByteView buffer) {
  std::vector<Obu> obus;
  size_t at = 0;
  while (at < buffer.size) {
    const size_t start = at;
    const std::string where = "OBU at byte " + std::to_string(start);
    const unsigned header = buffer[at++];
    if ((header & 0x80u) != 0) throw ParseError(where, "forbidden bit set");
    const unsigned type = (header >> 3) & 0x0Fu;
    const bool extension = (header & 0x04u) != 0;
    const bool has_size = (header & 0x02u) != 0;
    if (extension) {
      if (at >= buffer.size) throw ParseError(where, "extension header runs past the end");
      // The extension byte is stepped over, and its layer numbers are not kept.
      ++at;
    }
    uint64_t size = buffer.size - at;
    if (has_size && !read_leb128(buffer, &at, &size))
      throw ParseError(where, "malformed or truncated obu_size");
    // Comparing with the bytes left, rather than adding to `at`, cannot overflow.
    if (size > buffer.size - at)
      throw ParseError(where, "obu_size " + std::to_string(size) + " exceeds the " +
                                  std::to_string(buffer.size - at) + " bytes left");
    obus.push_back({type, start, buffer.sub(at, static_cast<size_t>(size))});
    at += static_cast<size_t>(size);
  }
  return obus;
}

std::optional<std::vector<uint8_t>> hdr10plus_from_obu(const Obu& obu) {
  if (obu.type != av1_obu_type::kMetadata) return std::nullopt;
  size_t at = 0;
  uint64_t metadata_type = 0;
  if (!read_leb128(obu.payload, &at, &metadata_type) || metadata_type != kAv1MetadataItutT35)
    return std::nullopt;
  // The payload ends with trailing bits: a one bit, then zeros to the end.
  // T.35 data is whole bytes, so that is a 0x80 byte and zero bytes after.
  size_t end = obu.payload.size;
  while (end > at && obu.payload[end - 1] == 0) --end;
  // Just one 0x80 goes, so data that itself ends in 0x80 keeps it: 04 80 80 00 gives 04 80.
  if (end > at && obu.payload[end - 1] == 0x80) --end;
  const ByteView t35 = obu.payload.sub(at, end - at);
  if (!is_hdr10plus_t35(t35)) return std::nullopt;
  return t35.to_vector();
}

CodedFrame av1_temporal_unit(ByteView unit, uint64_t position) {
  CodedFrame frame;
  frame.position = position;
  for (const Obu& obu : split_obus(unit)) {
    auto t35 = hdr10plus_from_obu(obu);
    // The OBU's offset counts from the start of the unit; adding `position` makes it a file
    // offset.
    if (t35) take_payload(frame, std::move(*t35), position + obu.offset);
  }
  return frame;
}

std::vector<CodedFrame> read_av1_obu_stream(ByteView file) {
  InputStream in(file);
  return read_av1_obu_stream(in);
}

std::vector<CodedFrame> read_ivf(ByteView file) {
  InputStream in(file);
  return read_ivf(in);
}

// A file shorter than the 32-byte header is not taken for IVF, even if it begins with the
// signature.
bool looks_like_ivf(ByteView file) {
  return file.size >= 32 && file[0] == 'D' && file[1] == 'K' && file[2] == 'I' && file[3] == 'F';
}

bool looks_like_av1_obu_stream(ByteView file) {
  // A temporal delimiter with a size field of 0, as every raw OBU stream
  // begins (0x12 0x00, or 0x16 xx 0x00 with an extension byte).
  if (file.size >= 2 && file[0] == 0x12 && file[1] == 0x00) return true;
  // 0x12 is type 2 with the has-size bit; 0x16 adds the extension bit, which moves the size to the
  // third byte.
  return file.size >= 3 && file[0] == 0x16 && file[2] == 0x00;
}

}  // namespace velmora_media
