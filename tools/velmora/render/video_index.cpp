/*
 * Lists a video track's packet times in presentation order, then uses that list to number pictures
 * as they are decoded. index_video() fills the sorted times and settles whether each identifies
 * one frame; FramesOfRange seeks only if so, and then looks up each picture's time to learn its
 * number. Without a seek it counts pictures from 0, so the source must still be at its start.
 */
#include "render/video_index.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <memory>

#include "render/picture_source.h"
#include "support/command.h"

namespace velmora_cli {

// Relies on `times` being sorted: with 0, 40, 80, time 40 gives 1, while 50 stops at 80 and gives
// SIZE_MAX.
size_t VideoIndex::frame_at(int64_t time) const {
  const auto it = std::lower_bound(times.begin(), times.end(), time);
  return it != times.end() && *it == time ? static_cast<size_t>(it - times.begin()) : SIZE_MAX;
}

VideoIndex index_video(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) throw CommandError(path + ": cannot open as video");
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(raw, [](AVFormatContext* f) { avformat_close_input(&f); });
  if (avformat_find_stream_info(input.get(), nullptr) < 0) throw CommandError(path + ": cannot read the video");
  int track = -1;
  for (unsigned i = 0; i < input->nb_streams && track < 0; ++i) {
    const AVCodecID id = input->streams[i]->codecpar->codec_id;
    if (id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_AV1) track = static_cast<int>(i);
  }
  if (track < 0) throw CommandError(path + ": no pictures: no HEVC or AV1 video track");
  // Only the track's packets are read, not their data decoded.
  for (unsigned i = 0; i < input->nb_streams; ++i)
    if (static_cast<int>(i) != track) input->streams[i]->discard = AVDISCARD_ALL;
  VideoIndex index;
  index.placeable = (input->iformat->flags & AVFMT_NOTIMESTAMPS) == 0;
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  if (!packet) throw CommandError(path + ": out of memory");
  for (;;) {
    const int status = av_read_frame(input.get(), packet.get());
    if (status == AVERROR_EOF) break;
    if (status < 0) throw CommandError(path + ": reading the video failed");
    // A packet an edit list leaves out is decoded for the frames after it
    // but not shown, nor numbered.
    if (packet->stream_index == track && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
      if (packet->pts == AV_NOPTS_VALUE) index.placeable = false;
      // A packet without a time is still listed, so that frames() counts it.
      index.times.push_back(packet->pts);
    }
    av_packet_unref(packet.get());
  }
  // Packets come in decoding order, which can differ from presentation order; sorting also puts
  // equal times side by side for the check below.
  std::sort(index.times.begin(), index.times.end());
  if (std::adjacent_find(index.times.begin(), index.times.end()) != index.times.end()) index.placeable = false;
  return index;
}

FramesOfRange::FramesOfRange(PictureSource& source, const VideoIndex* index, size_t first, size_t last)
    : source_(source), index_(index), first_(first), last_(last) {
  if (first > 0 && index != nullptr && index->placeable && first < index->frames())
    placed_ = source.seek(index->times[first]);
}

FramesOfRange::~FramesOfRange() = default;

bool FramesOfRange::next(Picture* picture, size_t* frame) {
  // Made on first use, so a caller that takes only decoded pictures needs no upsampler.
  if (!decoded_picture_) {
    decoded_picture_ = std::make_unique<DecodedPicture>();
    upsampler_ = std::make_unique<ChromaUpsampler>();
  }
  if (!next(decoded_picture_.get(), frame)) return false;
  upsampler_->picture_of(*decoded_picture_, picture, source_.name());
  return true;
}

bool FramesOfRange::next(DecodedPicture* decoded, size_t* frame) {
  for (;;) {
    if (next_frame_ > last_ || !source_.next_decoded(decoded)) return false;
    ++decoded_;
    size_t n = next_frame_;
    // After a seek the count no longer tells the frame, so the picture's time does.
    if (placed_) {
      n = index_->frame_at(PictureSource::time_of(*decoded));
      if (n == SIZE_MAX)
        throw CommandError(source_.name() + ": a picture decoded after seeking has a time no packet has");
    }
    next_frame_ = n + 1;
    if (n > last_) return false;
    // For frames 100 to 120, a seek landing on 96 has 96 to 99 decoded and counted in decoded_,
    // but not returned.
    if (n < first_) continue;
    *frame = n;
    return true;
  }
}

}  // namespace velmora_cli
