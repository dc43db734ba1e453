// Small HDR10 videos of known 10-bit codes, made with libavcodec's lossless
// HEVC (libx265) and AV1 (libaom) encoders and muxed by libavformat into
// the container the file name's extension names: what the pictures hold
// is exactly what a test put in them.
#ifndef VELMORA_TESTS_TOOLS_SYNTHETIC_VIDEO_H
#define VELMORA_TESTS_TOOLS_SYNTHETIC_VIDEO_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {

// One 4:2:0 picture of 10-bit codes, limited range.
struct CodePicture {
  int width = 0, height = 0;
  // Rows lie one after another without padding: luma sample (r, c) is at r * width + c, chroma at
  // r * (width / 2) + c.
  std::vector<uint16_t> y, cb, cr;  // width x height; (width / 2) x (height / 2) each
  // Starts out black: 64 is the lowest luma code of 10-bit limited range and 512 is neutral
  // chroma. Both dimensions are meant to be even, so that w * h / 4 equals (w / 2) * (h / 2); 6 x
  // 4 gives 24 luma codes and 3 x 2 = 6 in each chroma plane.
  CodePicture(int w, int h) : width(w), height(h), y(w * h, 64), cb(w * h / 4, 512), cr(w * h / 4, 512) {}
  // Fills rows [y0, y1) and columns [x0, x1), all even, with one colour.
  void fill(int x0, int y0, int x1, int y1, uint16_t luma, uint16_t blue = 512, uint16_t red = 512) {
    // The rectangle is not checked against the picture, so the caller keeps it inside.
    for (int r = y0; r < y1; ++r)
      for (int c = x0; c < x1; ++c) y[r * width + c] = luma;
    // One chroma sample covers 2 x 2 luma samples, so the bounds are halved: columns [4, 8) become
    // chroma columns 2 and 3.
    for (int r = y0 / 2; r < y1 / 2; ++r)
      for (int c = x0 / 2; c < x1 / 2; ++c) {
        cb[r * (width / 2) + c] = blue;
        cr[r * (width / 2) + c] = red;
      }
  }
};

enum class SyntheticCodec { hevc, av1 };

// Encodes `pictures` losslessly (or, HEVC only, lossy as a re-encode
// would) at 24 frames a second, tagged PQ BT.2020.
inline void write_synthetic_video(const std::string& path, SyntheticCodec codec, const std::vector<CodePicture>& pictures,
                                  bool lossless = true) {
  auto fail = [&path](const std::string& why) { throw std::runtime_error(path + ": " + why); };
  const AVCodec* encoder = avcodec_find_encoder_by_name(codec == SyntheticCodec::hevc ? "libx265" : "libaom-av1");
  if (encoder == nullptr) fail("no encoder");
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, nullptr, path.c_str()) < 0) fail("no muxer");
  AVCodecContext* c = avcodec_alloc_context3(encoder);
  c->width = pictures.front().width;
  c->height = pictures.front().height;
  c->pix_fmt = AV_PIX_FMT_YUV420P10LE;
  c->time_base = AVRational{1, 24};
  c->framerate = AVRational{24, 1};
  c->gop_size = 12;
  c->max_b_frames = 0;
  c->color_trc = AVCOL_TRC_SMPTE2084;
  c->color_primaries = AVCOL_PRI_BT2020;
  c->colorspace = AVCOL_SPC_BT2020_NCL;
  c->color_range = AVCOL_RANGE_MPEG;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (codec == SyntheticCodec::hevc) {
    av_dict_set(&options, "x265-params", lossless ? "lossless=1:log-level=error" : "crf=24:log-level=error", 0);
  } else {
    av_dict_set(&options, "aom-params", "lossless=1", 0);
    av_dict_set(&options, "cpu-used", "8", 0);
    av_dict_set(&options, "usage", "realtime", 0);
  }
  if (avcodec_open2(c, encoder, &options) < 0) fail("encoder refused the settings");
  av_dict_free(&options);
  AVStream* stream = avformat_new_stream(format, nullptr);
  avcodec_parameters_from_context(stream->codecpar, c);
  stream->time_base = c->time_base;
  if (avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) fail("cannot write");
  if (avformat_write_header(format, nullptr) < 0) fail("no header");
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(c, packet) == 0) {
      av_packet_rescale_ts(packet, c->time_base, stream->time_base);
      packet->stream_index = stream->index;
      av_interleaved_write_frame(format, packet);
    }
  };
  for (size_t n = 0; n < pictures.size(); ++n) {
    const CodePicture& p = pictures[n];
    frame->format = c->pix_fmt;
    frame->width = p.width;
    frame->height = p.height;
    av_frame_get_buffer(frame, 0);
    const std::vector<uint16_t>* planes[3] = {&p.y, &p.cb, &p.cr};
    for (int i = 0; i < 3; ++i) {
      const int w = i == 0 ? p.width : p.width / 2, h = i == 0 ? p.height : p.height / 2;
      for (int r = 0; r < h; ++r)
        std::copy_n(planes[i]->data() + r * w, w,
                    reinterpret_cast<uint16_t*>(frame->data[i] + static_cast<ptrdiff_t>(r) * frame->linesize[i]));
    }
    frame->pts = static_cast<int64_t>(n);
    if (avcodec_send_frame(c, frame) < 0) fail("encoder refused a frame");
    av_frame_unref(frame);
    drain();
  }
  avcodec_send_frame(c, nullptr);
  drain();
  av_write_trailer(format);
  avio_closep(&format->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avformat_free_context(format);
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_SYNTHETIC_VIDEO_H
