#include "media/hevc_sei.h"

#include <string>

#include "media/hevc_nal.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

// Reads one ff_byte-coded value; false when the bytes run out.
bool read_coded_value(ByteView rbsp, size_t* at, uint64_t* value) {
  *value = 0;
  while (*at < rbsp.size) {
    const uint8_t byte = rbsp[(*at)++];
    *value += byte;
    if (byte != 0xFF) return true;
  }
  return false;
}

// End of the message data: the RBSP without its trailing 0x80 and any zero
// bytes after it. An RBSP that lacks the stop bit is read to its end.
size_t message_data_end(ByteView rbsp) {
  size_t end = rbsp.size;
  while (end > 0 && rbsp[end - 1] == 0) --end;
  if (end > 0 && rbsp[end - 1] == 0x80) return end - 1;
  return rbsp.size;
}

}  // namespace

std::vector<SeiMessage> parse_sei_messages(ByteView rbsp) {
  std::vector<SeiMessage> messages;
  const size_t end = message_data_end(rbsp);
  const ByteView data = rbsp.sub(0, end);
  size_t at = 0;
  while (at < end) {
    auto where = [&messages] { return "SEI message " + std::to_string(messages.size() + 1); };
    uint64_t type = 0, size = 0;
    if (!read_coded_value(data, &at, &type))
      throw ParseError(where(), "payload type runs past the end of the NAL unit");
    if (!read_coded_value(data, &at, &size))
      throw ParseError(where(), "payload size runs past the end of the NAL unit");
    if (size > end - at)
      throw ParseError(where(), "payload size " + std::to_string(size) + " exceeds the " +
                                    std::to_string(end - at) + " bytes left in the NAL unit");
    if (type > UINT32_MAX) throw ParseError(where(), "payload type out of range");
    messages.push_back({static_cast<uint32_t>(type), at, data.sub(at, static_cast<size_t>(size))});
    at += static_cast<size_t>(size);
  }
  return messages;
}

namespace {

void append_coded_value(uint64_t value, std::vector<uint8_t>& out) {
  for (; value >= 0xFF; value -= 0xFF) out.push_back(0xFF);
  out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

void append_sei_message(uint32_t payload_type, ByteView payload, std::vector<uint8_t>& rbsp) {
  append_coded_value(payload_type, rbsp);
  append_coded_value(payload.size, rbsp);
  rbsp.insert(rbsp.end(), payload.data, payload.data + payload.size);
}

std::vector<uint8_t> sei_nal_unit(unsigned nal_type, unsigned temporal_id, ByteView messages) {
  std::vector<uint8_t> nal;
  append_sei_nal_unit(nal_type, temporal_id, messages, nal);
  return nal;
}

void append_sei_nal_unit(unsigned nal_type, unsigned temporal_id, ByteView messages, std::vector<uint8_t>& out) {
  out.push_back(static_cast<uint8_t>(nal_type << 1));
  out.push_back(static_cast<uint8_t>(temporal_id + 1));
  append_escaped(messages, out);
  // rbsp_trailing_bits: the stop bit, then zeros to the byte's end. It
  // needs no escape: only a byte of 3 or less after two zeros does.
  out.push_back(0x80);
}

}  // namespace velmora_media
