#include "media/container_reader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "media/annexb.h"
#include "media/avio_stream.h"
#include "media/av1_obu.h"
#include "media/hevc_access_units.h"
#include "media/hevc_packets.h"
#include "media/parse_error.h"

namespace velmora_media {

// Length-prefixed NAL units of one HEVC packet.
void add_length_prefixed(HevcAccessUnits& units, const uint8_t* data, size_t size,
                         unsigned length_size, uint64_t position) {
  // The offset stays at or below size throughout, so the unsigned differences below cannot wrap.
  // An empty packet adds nothing.
  size_t at = 0;
  while (at < size) {
    // A packet cut short (the file ends inside it) or malformed: the rest
    // of it is skipped as damage, or refused with --strict-input.
    if (size - at < length_size)
      return units.note_damage(position + at, "NAL unit length runs past the end of the packet");
    // Big-endian: with length_size 4, the bytes 00 00 01 02 give 258.
    size_t length = 0;
    for (unsigned i = 0; i < length_size; ++i) length = (length << 8) | data[at + i];
    at += length_size;
    // Compared with what is left, not added to the offset, so a huge length cannot overflow a sum.
    // The position told steps back to the length field itself.
    if (length > size - at)
      return units.note_damage(position + at - length_size,
                               "NAL unit length " + std::to_string(length) + " exceeds the " +
                                   std::to_string(size - at) + " bytes left in the packet");
    // A zero length is stepped over without adding an empty unit. The view points into the
    // packet's own bytes.
    if (length > 0) units.add({position + at, ByteView(data + at, length)});
    at += length;
  }
}

// hvcC: the NAL length size, and its parameter-set arrays fed to `units`.
// Codec private data in Annex B form (or none) gives 0: Annex B packets.
unsigned read_hvcc(HevcAccessUnits& units, const uint8_t* data, size_t size) {
  // The fixed part of hvcC takes 23 bytes and starts with version 1. Annex B data starts with a
  // zero byte of its start code, so it fails the second test and is split at start codes.
  if (size < 23 || data[0] != 1) {
    if (size > 0) {
      for (const NalUnit& nal : split_annexb(ByteView(data, size))) units.add({0, nal.bytes});
      units.end_access_unit();
    }
    return 0;
  }
  // The low two bits hold the size minus one: 0xFF gives 3 + 1 = 4. The result is 1 to 4, so it
  // never collides with the 0 that means Annex B.
  const unsigned length_size = (data[21] & 3u) + 1;
  size_t at = 23;
  for (unsigned array = 0, arrays = data[22]; array < arrays; ++array) {
    // An array opens with three bytes: the NAL unit type in the low six bits, then a 16-bit count
    // of its units.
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
      // Units of other types are stepped over too, or the next length would be read from the wrong
      // place.
      at += length;
    }
  }
  // Ends the unit here, keeping the parameter sets apart from the first packet's NAL units.
  units.end_access_unit();
  return length_size;
}


bool looks_like_container(const std::string& name, ByteView head) {
  av_log_set_level(AV_LOG_QUIET);
  // libavformat's probes may read beyond the data, so zeroed padding must follow it. buf_size
  // still counts just the real bytes.
  std::vector<uint8_t> padded(head.data, head.data + head.size);
  padded.resize(head.size + AVPROBE_PADDING_SIZE, 0);
  AVProbeData probe{};
  probe.filename = name.c_str();
  probe.buf = padded.data();
  probe.buf_size = static_cast<int>(head.size);
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
  // AVPROBE_SCORE_MAX is 100, so a score of 25 is refused and 26 accepted: a weak guess does not
  // count as a container.
  if (format == nullptr || score <= AVPROBE_SCORE_MAX / 4) return false;
  // Raw elementary streams are this tool's own to read.
  const std::string format_name = format->name;
  return format_name != "hevc" && format_name != "obu" && format_name != "ivf" && format_name != "h264";
}

ContainerFrames read_container(const std::string& path) {
  // Uses the default of the stream overload, so damage throws here.
  InputStream in(path);
  return read_container(in, path);
}

ContainerFrames read_container(InputStream& in, const std::string& name, bool strict) {
  // Gathered apart from the result, whose frames the streaming form leaves empty. If that throws,
  // the frames read so far are lost with this vector.
  std::vector<CodedFrame> frames;
  ContainerFrames result;
  read_container(in, name, strict, [&frames](CodedFrame f) { frames.push_back(std::move(f)); }, result);
  result.frames = std::move(frames);
  return result;
}

void read_container(InputStream& in, const std::string& name, bool strict,
                    const std::function<void(CodedFrame)>& sink, ContainerFrames& result) {
  AvioInput io(in);
  AVFormatContext* raw = context_reading(io);
  int status = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
  if (status < 0) {
    std::string message = "cannot open as a container: " + io.reason(status);
    if (!in.regular()) message += " (read as a stream, without seeking: a container may need a file)";
    throw ParseError(at_byte(in.position()), message);
  }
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
    if (status < 0) throw ParseError("", "cannot read the container: " + io.reason(status));
    track = find_track();
  }
  if (track < 0) throw ParseError("", "no HEVC or AV1 video track");
  const AVCodecParameters* par = input->streams[track]->codecpar;
  const bool hevc = par->codec_id == AV_CODEC_ID_HEVC;

  result.format = input->iformat->name;
  result.codec = hevc ? "HEVC" : "AV1";
  // A unit closes within the packet that ends it (or the next begins in):
  // it takes that packet's timestamp.
  int64_t time = 0;
  HevcAccessUnits units(strict, [&sink, &time](CodedFrame frame) {
    frame.order = OrderKey{0, time};
    sink(std::move(frame));
  });
  unsigned length_size = 0;
  if (hevc && par->extradata != nullptr)
    length_size = read_hvcc(units, par->extradata, static_cast<size_t>(par->extradata_size));

  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  for (size_t index = 0;; ) {
    status = av_read_frame(input.get(), packet.get());
    if (status == AVERROR_EOF) break;
    if (status < 0)
      throw ParseError(result.format + " container: packet " + std::to_string(index) + " at byte " +
                           std::to_string(avio_tell(io.context())),
                       "read failed: " + io.reason(status));
    if (packet->stream_index != track) {
      av_packet_unref(packet.get());
      continue;
    }
    const uint64_t position = packet->pos >= 0 ? static_cast<uint64_t>(packet->pos) : 0;
    time = packet->pts != AV_NOPTS_VALUE   ? packet->pts
                         : packet->dts != AV_NOPTS_VALUE ? packet->dts
                                                         : static_cast<int64_t>(index);
    const size_t size = static_cast<size_t>(packet->size);
    try {
      if (!hevc) {
        CodedFrame frame;
        try {
          frame = av1_temporal_unit(ByteView(packet->data, size), position);
        } catch (const ParseError& e) {
          // A packet the file ends inside (or malformed): a unit no decoder
          // shows, its damage told; refused with --strict-input.
          if (strict) throw;
          frame = CodedFrame{};
          frame.position = position;
          frame.shown = false;
          frame.damage.push_back({position, e.what()});
        }
        frame.order = OrderKey{0, time};
        sink(std::move(frame));
      } else {
        if (length_size != 0) {
          add_length_prefixed(units, packet->data, size, length_size, position);
        } else {
          for (const NalUnit& nal : split_annexb(ByteView(packet->data, size)))
            units.add({position + nal.offset, nal.bytes});
        }
        units.end_access_unit();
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
  units.finish();
}

}  // namespace velmora_media
