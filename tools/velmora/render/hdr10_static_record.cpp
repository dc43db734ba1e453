#include "render/hdr10_static_record.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "media/hdr10plus_t35.h"
#include "media/metadata_input.h"
#include "media/t35_encoder.h"
#include "render/light_statistics.h"
#include "render/picture_input.h"

namespace velmora_cli {

namespace {

using velmora_media::InputKind;

// Pictures decoded at most before the static metadata is given up for
// absent: the first IRAP picture carries it where the stream has it.
constexpr int kPicturesLooked = 8;
constexpr double kStepsPerCdM2 = kLightStepsPerCdM2;

// The kinds that hold pictures. `automatic` is not among them, so the kind has to be detected
// before this is asked.
bool is_video(InputKind kind) {
  return kind == InputKind::hevc || kind == InputKind::av1 || kind == InputKind::ivf || kind == InputKind::container;
}

// The first value found is kept, so what the track states wins over what the pictures state later.
void take_mastering(const AVMasteringDisplayMetadata* m, StaticLight* light) {
  if (m != nullptr && m->has_luminance && light->mastering_peak == 0) light->mastering_peak = av_q2d(m->max_luminance);
}

void take_content_light(const AVContentLightMetadata* c, StaticLight* light) {
  // Both levels are taken together and only while neither is set, so MaxCLL from one place is not
  // paired with MaxFALL from another.
  if (c != nullptr && light->max_cll == 0 && light->max_fall == 0) {
    light->max_cll = c->MaxCLL;
    light->max_fall = c->MaxFALL;
  }
}

// The static metadata's source, for the notice.
std::string light_text(const StaticLight& light, const HDR10PlusParsedMetaData& m) {
  char text[256];
  // The figures are read back from the record, so the notice shows them after capping and
  // rounding. The sources named below must follow the same order of choice as static_record.
  const double peak = m.maxscl[0][0] / kStepsPerCdM2, average = m.average_maxrgb[0] / kStepsPerCdM2;
  std::snprintf(text, sizeof text, "scene peak %g cd/m2 (%s), average %g cd/m2 (%s)", peak,
                light.max_cll > 0           ? "MaxCLL"
                : light.mastering_peak > 0 ? "the mastering display's peak"
                                           : "no MaxCLL or mastering display: the default",
                average, light.max_fall > 0 ? "MaxFALL" : "no MaxFALL: the default");
  return text;
}

}  // namespace

// Failure is not reported: an input that cannot be opened or decoded leaves fields at 0, which
// static_record replaces with the defaults.
StaticLight read_static_light(const std::string& path) {
  StaticLight light;
  // The libraries' own lines (a decoder's banner) are no message of ours.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* input = nullptr;
  // avformat_open_input frees the context itself when it fails, so nothing needs releasing on this
  // return.
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return light;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const int track = avformat_find_stream_info(input, nullptr) < 0
                        ? -1
                        : av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (track >= 0 && packet != nullptr && frame != nullptr) {
    const AVStream* stream = input->streams[track];
    // A container's track states it for the whole video.
    take_mastering(reinterpret_cast<const AVMasteringDisplayMetadata*>(
                       av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr)),
                   &light);
    take_content_light(reinterpret_cast<const AVContentLightMetadata*>(
                           av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr)),
                       &light);
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder != nullptr && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
      int pictures = 0;
      while (pictures < kPicturesLooked && av_read_frame(input, packet) >= 0) {
        const bool ours = packet->stream_index == track;
        if (ours) avcodec_send_packet(decoder, packet);
        // The decoder holds its own reference to the data, so the packet can be released before
        // the frames are received. Packets of other tracks are released here too.
        av_packet_unref(packet);
        while (ours && avcodec_receive_frame(decoder, frame) >= 0) {
          ++pictures;
          const AVFrameSideData* m = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
          const AVFrameSideData* c = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
          if (m != nullptr) take_mastering(reinterpret_cast<const AVMasteringDisplayMetadata*>(m->data), &light);
          if (c != nullptr) take_content_light(reinterpret_cast<const AVContentLightMetadata*>(c->data), &light);
          av_frame_unref(frame);
        }
        // Stops early once the peak and at least one light level are known; otherwise reading goes
        // on to the picture limit or the end of the input.
        if (light.mastering_peak > 0 && (light.max_cll > 0 || light.max_fall > 0)) break;
      }
    }
  }
  // Every path after a successful open comes through here. The free calls accept null pointers, as
  // `decoder` is when no codec was found.
  avcodec_free_context(&decoder);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&input);
  return light;
}

HDR10PlusParsedMetaData static_record(const StaticLight& light) {
  HDR10PlusParsedMetaData m = velmora_media::blank_hdr10plus_record();
  m.num_windows = 1;
  const double peak = light.max_cll > 0 ? light.max_cll : light.mastering_peak > 0 ? light.mastering_peak : kDefaultPeakCdM2;
  // The average may not exceed the peak: with MaxCLL 80 and no MaxFALL, the default of 100 is
  // lowered to 80.
  const double average = std::min(peak, light.max_fall > 0 ? light.max_fall : kDefaultAverageCdM2);
  const auto steps = [](double cd) {
    // Capped before rounding, so that the result stays within the largest step a record is given.
    return static_cast<uint32_t>(std::lround(std::min(cd * kStepsPerCdM2, static_cast<double>(kLargestLightStep))));
  };
  // Static metadata gives one peak for all colours, so the three components get the same value.
  for (uint32_t& c : m.maxscl[0]) c = steps(peak);
  m.average_maxrgb[0] = steps(average);
  return m;
}

std::optional<std::vector<uint8_t>> static_payload_for(const std::string& path, InputKind kind, Io& io) {
  std::error_code error;
  // The file is opened again by name below, which standard input or a pipe would not allow, so
  // only regular files go on.
  if (path.empty() || path == "-" || !std::filesystem::is_regular_file(path, error)) return std::nullopt;
  if (kind == InputKind::automatic) kind = velmora_media::detect_input_kind(path);
  if (!is_video(kind)) return std::nullopt;
  // The whole input is read for its metadata before any record is made; a single HDR10+ payload
  // anywhere is enough to return nothing.
  if (!velmora_media::read_metadata_input(path, kind).timeline.payloads.empty()) return std::nullopt;
  const StaticLight light = read_static_light(path);
  const HDR10PlusParsedMetaData record = static_record(light);
  io.err << "velmora: " << path << " carries no HDR10+: every frame is shown by a record made from its HDR10 static "
         << "metadata, " << light_text(light, record) << "; `velmora generate` measures dynamic metadata from the "
         << "pictures\n";
  return velmora_media::encode_t35_payload(record);
}

DecodedInput display_metadata(const std::string& path, Io& io, std::optional<bool> decode_order) {
  DecodedInput metadata = picture_metadata(path, decode_order);
  if (!metadata.input.timeline.payloads.empty()) return metadata;
  const std::optional<std::vector<uint8_t>> payload = static_payload_for(path, metadata.input.info.kind, io);
  if (!payload) return metadata;
  // `metadata` gives up its input here, so it must not be returned after this point.
  velmora_media::MetadataInput input = std::move(metadata.input);
  input.timeline.payloads.push_back(*payload);
  for (velmora_media::TimelineFrame& f : input.timeline.frames) {
    // The payload list was empty, so the one just added has index 0, and every frame refers to it.
    f.payload = 0;
    f.carried = true;
  }
  // Decoded afresh, because the earlier result was built while there was no payload.
  return decode_input(std::move(input));
}

void StaticRecordSink::frame(const velmora_media::StreamFrame& f) {
  // The question is settled once, at the first frame, since answering it reads the file again and
  // may print the notice.
  if (!decided_ && !f.payload) {
    decided_ = true;
    if (const auto payload = static_payload_for(path_, kind_, io_)) {
      payload_ = std::make_shared<velmora_media::StreamPayload>();
      payload_->bytes = *payload;
    }
  }
  // A first frame with its own payload settles it as well: later frames without one are then
  // handed on unchanged.
  decided_ = true;
  if (!payload_ || f.payload) {
    inner_.frame(f);
    return;
  }
  // The incoming frame is const, so a copy is given the payload. All copies share the same payload
  // object.
  velmora_media::StreamFrame with = f;
  with.payload = payload_;
  with.carried = f.number > 0;
  inner_.frame(with);
}

}  // namespace velmora_cli
