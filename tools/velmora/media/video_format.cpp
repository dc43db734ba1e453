/*
 * Opens a media file with libavformat, picks its first HEVC or AV1 stream and compares that
 * stream's pixel format, transfer, primaries and matrix with HDR10's, adding a phrase to one
 * string for each mismatch.
 */
#include "media/video_format.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <memory>

#include "media/avio_stream.h"

namespace velmora_media {

namespace {

// libavutil's name lookups return null for a value they do not know, and a std::string must not be
// built from null.
std::string named(const char* name) { return name != nullptr ? name : "unknown"; }

}  // namespace

std::string hdr10_format_gaps(const std::string& path) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return "";
  // A failed open frees the context itself, so ownership is taken only once it has succeeded.
  std::unique_ptr<AVFormatContext, InputCloser> input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return "";
  const AVCodecParameters* video = nullptr;
  for (unsigned i = 0; i < input->nb_streams && video == nullptr; ++i) {
    const AVCodecParameters* p = input->streams[i]->codecpar;
    if (p->codec_id == AV_CODEC_ID_HEVC || p->codec_id == AV_CODEC_ID_AV1) video = p;
  }
  if (video == nullptr) return "";
  std::string gaps;
  auto gap = [&gaps](const std::string& text) { gaps += (gaps.empty() ? "" : "; ") + text; };
  const auto format = static_cast<AVPixelFormat>(video->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  // yuv420p10 passes; yuv420p fails on its depth of 8, yuv422p10 on a log2_chroma_h of 0. A format
  // without a descriptor adds no gap.
  if (d != nullptr && (d->comp[0].depth != 10 || d->log2_chroma_w != 1 || d->log2_chroma_h != 1 || d->nb_components != 3))
    gap("pictures are " + named(av_get_pix_fmt_name(format)) + " (" + std::to_string(d->comp[0].depth) +
        " bits), not 10-bit 4:2:0");
  if (video->color_trc != AVCOL_TRC_SMPTE2084 && video->color_trc != AVCOL_TRC_UNSPECIFIED)
    gap("the transfer is " + named(av_color_transfer_name(video->color_trc)) + ", not PQ (SMPTE ST 2084)");
  if (video->color_primaries != AVCOL_PRI_BT2020 && video->color_primaries != AVCOL_PRI_UNSPECIFIED)
    gap("the primaries are " + named(av_color_primaries_name(video->color_primaries)) + ", not BT.2020");
  if (video->color_space != AVCOL_SPC_BT2020_NCL && video->color_space != AVCOL_SPC_UNSPECIFIED)
    gap("the matrix is " + named(av_color_space_name(video->color_space)) + ", not BT.2020 non-constant luminance");
  return gaps;
}

}  // namespace velmora_media
