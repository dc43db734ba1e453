#include "media/container_reader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <memory>
#include <string>

#include "media/annexb.h"
#include "media/av1_obu.h"
#include "media/hevc_access_units.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Length-prefixed NAL units of one HEVC packet.
void add_length_prefixed(HevcAccessUnits& units, const uint8_t* data, size_t size,
                         unsigned length_size, uint64_t position) {
  size_t at = 0;
  while (at < size) {
    if (size - at < length_size)
      throw ParseError(at_byte(position + at), "NAL unit length runs past the end of the packet");
    size_t length = 0;
    for (unsigned i = 0; i < length_size; ++i) length = (length << 8) | data[at + i];
    at += length_size;
    if (length > size - at)
      throw ParseError(at_byte(position + at - length_size),
                       "NAL unit length " + std::to_string(length) + " exceeds the " +
                           std::to_string(size - at) + " bytes left in the packet");
    if (length > 0) units.add({position + at, ByteView(data + at, length)});
    at += length;
  }
}

// hvcC: the NAL length size, and its parameter-set arrays fed to `units`.
// Codec private data in Annex B form (or none) gives 0: Annex B packets.
unsigned read_hvcc(HevcAccessUnits& units, const uint8_t* data, size_t size) {
  if (size < 23 || data[0] != 1) {
    if (size > 0) {
      for (const NalUnit& nal : split_annexb(ByteView(data, size))) units.add({0, nal.bytes});
      units.end_access_unit();
    }
    return 0;
  }
  const unsigned length_size = (data[21] & 3u) + 1;
  size_t at = 23;
  for (unsigned array = 0, arrays = data[22]; array < arrays; ++array) {
    if (size - at < 3) throw ParseError("codec private data", "hvcC array runs past the end");
    const unsigned type = data[at] & 0x3Fu;
    const unsigned count = (unsigned{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    for (unsigned i = 0; i < count; ++i) {
      if (size - at < 2) throw ParseError("codec private data", "hvcC NAL unit runs past the end");
      const size_t length = (size_t{data[at]} << 8) | data[at + 1];
      at += 2;
      if (length > size - at)
        throw ParseError("codec private data", "hvcC NAL unit length exceeds the data");
      // Only parameter sets: declarative SEI does not belong to a picture.
      if (type >= 32 && type <= 34) units.add({0, ByteView(data + at, length)});
      at += length;
    }
  }
  units.end_access_unit();
  return length_size;
}

}  // namespace

bool looks_like_container(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return false;
  std::unique_ptr<AVFormatContext, InputCloser> input(raw);
  // Raw elementary streams are this tool's own to read.
  const std::string name = input->iformat->name;
  return name != "hevc" && name != "obu" && name != "ivf" && name != "h264";
}

ContainerFrames read_container(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  int status = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (status < 0) throw ParseError("", "cannot open as a container: " + av_error_text(status));
  std::unique_ptr<AVFormatContext, InputCloser> input(raw);
  auto find_track = [&input] {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      const AVCodecID id = input->streams[i]->codecpar->codec_id;
      if (id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_AV1) return static_cast<int>(i);
    }
    return -1;
  };
  // Matroska and MP4 name their tracks in their headers; probing the
  // packets, which can mean decoding some, is needed only for formats that
  // do not.
  int track = find_track();
  if (track < 0) {
    status = avformat_find_stream_info(input.get(), nullptr);
    if (status < 0) throw ParseError("", "cannot read the container: " + av_error_text(status));
    track = find_track();
  }
  if (track < 0) throw ParseError("", "no HEVC or AV1 video track");
  const AVCodecParameters* par = input->streams[track]->codecpar;
  const bool hevc = par->codec_id == AV_CODEC_ID_HEVC;

  ContainerFrames result;
  result.format = input->iformat->name;
  result.codec = hevc ? "HEVC" : "AV1";
  HevcAccessUnits units;
  unsigned length_size = 0;
  if (hevc && par->extradata != nullptr)
    length_size = read_hvcc(units, par->extradata, static_cast<size_t>(par->extradata_size));

  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::vector<OrderKey> keys;
  for (size_t index = 0;; ) {
    status = av_read_frame(input.get(), packet.get());
    if (status == AVERROR_EOF) break;
    if (status < 0)
      throw ParseError("packet " + std::to_string(index), "read failed: " + av_error_text(status));
    if (packet->stream_index != track) {
      av_packet_unref(packet.get());
      continue;
    }
    const uint64_t position = packet->pos >= 0 ? static_cast<uint64_t>(packet->pos) : 0;
    const int64_t time = packet->pts != AV_NOPTS_VALUE   ? packet->pts
                         : packet->dts != AV_NOPTS_VALUE ? packet->dts
                                                         : static_cast<int64_t>(index);
    const size_t size = static_cast<size_t>(packet->size);
    try {
      if (!hevc) {
        result.frames.push_back(av1_temporal_unit(ByteView(packet->data, size), position));
        result.frames.back().order = OrderKey{0, time};
      } else {
        if (length_size != 0) {
          add_length_prefixed(units, packet->data, size, length_size, position);
        } else {
          for (const NalUnit& nal : split_annexb(ByteView(packet->data, size)))
            units.add({position + nal.offset, nal.bytes});
        }
        units.end_access_unit();
        keys.push_back(OrderKey{0, time});
      }
    } catch (const ParseError& e) {
      av_packet_unref(packet.get());
      throw ParseError("packet " + std::to_string(index) + " at byte " + std::to_string(position) + ": " +
                           e.position(),
                       e.message());
    }
    av_packet_unref(packet.get());
    ++index;
  }
  if (hevc) {
    result.frames = units.finish();
    // One access unit per packet; a packet without a slice (which
    // finish() drops) leaves the counts apart, and decoding order stands.
    const bool aligned = result.frames.size() == keys.size();
    for (size_t i = 0; i < result.frames.size(); ++i)
      result.frames[i].order = aligned ? std::optional<OrderKey>(keys[i]) : std::nullopt;
  }
  return result;
}

}  // namespace velmora_media
