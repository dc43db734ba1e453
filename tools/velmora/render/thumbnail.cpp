/*
 * Turns a picture into a small JPEG of what a display shows of it. The planes are averaged down
 * first, so the frame's mapping runs on the thumbnail's few pixels; the mapped light then goes
 * from Display P3 to sRGB codes, to 8 bits, to 4:2:0 Y'CbCr and through libavcodec's MJPEG
 * encoder. Failures along the way end in a CommandError, and the FFmpeg objects are freed by their
 * unique_ptr deleters.
 */
#include "render/thumbnail.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/display_encoding.h"
#include "support/command.h"

namespace velmora_cli {

namespace {

// Linear Display P3 to linear sRGB (both D65).
constexpr float kP3ToSrgb[3][3] = {{1.2249402f, -0.2249402f, 0.0f},
                                   {-0.0420570f, 1.0420570f, 0.0f},
                                   {-0.0196376f, -0.0786361f, 1.0982737f}};

// A thumbnail's JPEG quantiser: small files, faces and edges still clear
// at this size.
constexpr int kJpegQuantiser = 8;

// The picture's planes averaged over boxes to width x height.
Picture shrunk(const Picture& p, int width, int height) {
  // One index serves the three planes of `p`, so its chroma must be as large as its luma. Boxes
  // meet without gaps when shrinking: from 1080 rows to 270, output row 1 averages rows 4 to 7.
  Picture s;
  s.width = width;
  s.height = height;
  s.full_range = p.full_range;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  s.luma.resize(n);
  s.cb.resize(n);
  s.cr.resize(n);
  for (int y = 0; y < height; ++y) {
    const int y0 = y * p.height / height, y1 = std::max(y0 + 1, (y + 1) * p.height / height);
    for (int x = 0; x < width; ++x) {
      // At least one column is taken, so `count` is not 0 even where the source is narrower than
      // the result.
      const int x0 = x * p.width / width, x1 = std::max(x0 + 1, (x + 1) * p.width / width);
      uint64_t sum[3] = {0, 0, 0};
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) {
          const size_t i = static_cast<size_t>(yy) * static_cast<size_t>(p.width) + static_cast<size_t>(xx);
          sum[0] += p.luma[i];
          sum[1] += p.cb[i];
          sum[2] += p.cr[i];
        }
      const uint64_t count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
      const size_t o = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      // Adding half the count rounds to nearest: a sum of 10 over 4 samples gives 3, not 2.
      s.luma[o] = static_cast<uint16_t>((sum[0] + count / 2) / count);
      s.cb[o] = static_cast<uint16_t>((sum[1] + count / 2) / count);
      s.cr[o] = static_cast<uint16_t>((sum[2] + count / 2) / count);
    }
  }
  return s;
}

// FFmpeg's free functions take the address of a pointer and null it; here that is the deleter's
// own copy.
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Rounds before clamping: the Cb of pure blue is 128 + 127.5 = 255.5, which rounds to 256 and must
// come back to 255.
uint8_t clamped_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

std::string thumbnail_jpeg(const Picture& picture, const FrameMapping& mapping, int width) {
  if (picture.width <= 0 || picture.height <= 0) throw CommandError("a thumbnail of an empty picture");
  // Clearing the lowest bit makes both sides even, as the 2x2 chroma blocks need. A 1920x800
  // picture at width 320 has a height of 133.3, rounded to 133 and cut to 132. Narrower pictures
  // are not enlarged, except to the least side of 2.
  const int w = std::max(2, std::min(width, picture.width) & ~1);
  const int h = std::max(2, static_cast<int>(std::lround(double(picture.height) * w / picture.width)) & ~1);
  const Picture small = shrunk(picture, w, h);
  std::vector<float> light(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  map_rows(small, mapping, Mapping::lut, 0, h, 0, w, light.data());
  const DisplayEncoder srgb(Encoding::srgb, mapping.params.max_luminance);
  std::vector<uint8_t> rgb(light.size());
  for (size_t i = 0; i < light.size(); i += 3) {
    float out[3];
    // Each matrix row sums to 1, so greys stay grey. Colours outside sRGB leave its range: pure P3
    // green has a red of -0.2249.
    for (int r = 0; r < 3; ++r)
      out[r] = kP3ToSrgb[r][0] * light[i] + kP3ToSrgb[r][1] * light[i + 1] + kP3ToSrgb[r][2] * light[i + 2];
    uint16_t codes[3];
    srgb.encode(out, codes, 3);
    // Scales 0..65535 to 0..255, rounding to nearest: code 128 gives 0, 129 gives 1 and 65535
    // gives 255.
    for (int c = 0; c < 3; ++c) rgb[i + c] = static_cast<uint8_t>((codes[c] * 255u + 32767u) / 65535u);
  }

  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (codec == nullptr) throw CommandError("libavcodec has no JPEG encoder for the thumbnails");
  std::unique_ptr<AVCodecContext, CodecFree> ctx(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!ctx || !frame || !packet) throw CommandError("out of memory for a thumbnail");
  ctx->width = w;
  ctx->height = h;
  ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
  ctx->color_range = AVCOL_RANGE_JPEG;
  // An encoder needs a time base to open, though a single picture has no timing.
  ctx->time_base = AVRational{1, 25};
  // Asks for a fixed quantiser instead of a bit rate; global_quality is in lambda units, hence the
  // factor.
  ctx->flags |= AV_CODEC_FLAG_QSCALE;
  ctx->global_quality = FF_QP2LAMBDA * kJpegQuantiser;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) throw CommandError("libavcodec cannot open its JPEG encoder");
  frame->format = ctx->pix_fmt;
  frame->width = w;
  frame->height = h;
  frame->quality = ctx->global_quality;
  // Format and size must be set before this call. Rows may be padded for alignment, so the loops
  // below step by linesize and not by the width.
  if (av_frame_get_buffer(frame.get(), 0) < 0) throw CommandError("out of memory for a thumbnail");
  // Full-range BT.601 Y'CbCr, as JPEG (JFIF) takes it; chroma the mean of
  // each 2x2 block.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x))];
      frame->data[0][y * frame->linesize[0] + x] = clamped_byte(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      // Each of the four samples brings its own offset of 128, so dividing the sum by 4 gives the
      // mean with the offset in place.
      double cb = 0, cr = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint8_t* p =
              &rgb[3 * (static_cast<size_t>(2 * y + dy) * static_cast<size_t>(w) + static_cast<size_t>(2 * x + dx))];
          cb += 128 - 0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2];
          cr += 128 + 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2];
        }
      frame->data[1][y * frame->linesize[1] + x] = clamped_byte(cb / 4);
      frame->data[2][y * frame->linesize[2] + x] = clamped_byte(cr / 4);
    }
  std::string out;
  // The null frame tells the encoder that no more pictures come, so the loop below receives what
  // it still holds and then ends.
  if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0)
    throw CommandError("libavcodec could not encode a thumbnail");
  while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
    out.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
    av_packet_unref(packet.get());
  }
  // The loop stops on an error as it does at the end of the stream, so an empty result is what
  // shows a failure.
  if (out.empty()) throw CommandError("libavcodec could not encode a thumbnail");
  return out;
}

}  // namespace velmora_cli
