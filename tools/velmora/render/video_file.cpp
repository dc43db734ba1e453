/*
 * Encodes pictures of 16-bit R'G'B' codes into a video file with libavcodec and libavformat. The
 * constructor picks an encoder and writes the container's header, add() converts and sends one
 * picture, and drain() moves finished packets to the muxer. Everything goes to a temporary file
 * that finish() renames to the wanted path; an object destroyed without finish() removes it. So
 * finish() must be called once, after the last add().
 */
#include "render/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "support/command.h"
#include "support/output_files.h"

namespace velmora_cli {

namespace {

std::string av_error_text(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return text;
}

// BT.709 luma weights: the matrix Display P3 video is commonly tagged with.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;

// An encoder setup to try; a null `encoder` stands for the container's default video codec.
struct Candidate {
  const char* encoder;
  AVPixelFormat format;
  int bits;
};

}  // namespace

// Owns the FFmpeg objects. Opening can fail at any step, so the destructor copes with members
// still null, and `opened` tells whether there is a file to close.
struct VideoFile::State {
  AVFormatContext* output = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int bits = 8;
  bool opened = false;
  ~State() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    if (output != nullptr) {
      if (opened) avio_closep(&output->pb);
      avformat_free_context(output);
    }
  }
};

VideoFile::VideoFile(const std::string& path, int width, int height, int rate_numerator, int rate_denominator,
                     Encoding encoding, unsigned threads, const VideoFileOptions& options)
    : state_(new State), path_(path), width_(width), height_(height) {
  refuse_to_replace_non_regular(path);
  // Every encoder here takes 4:2:0 pictures, whose chroma halves both
  // sides: an odd side has no such picture.
  if (width % 2 != 0 || height % 2 != 0)
    throw CommandError(path + ": the pictures are " + std::to_string(width) + "x" + std::to_string(height) +
                       ", and video encoders take 4:2:0 pictures of even width and height; write PNG pictures "
                       "instead (DIR/, or --frame and x.png)");
  av_log_set_level(AV_LOG_QUIET);
  // The container follows from the final name and is handed on explicitly, so the temporary file's
  // name has no say in it.
  const AVOutputFormat* format = av_guess_format(nullptr, path.c_str(), nullptr);
  if (format == nullptr) throw CommandError(path + ": libavformat knows no container by that name");
  temporary_ = temporary_file_beside(path);
  // A constructor that fails runs no destructor: the temporary file goes
  // here.
  try {
    open(path, width, height, rate_numerator, rate_denominator, encoding, threads, format, options);
  } catch (...) {
    // Closes the file before it is removed.
    state_.reset();
    std::remove(temporary_.c_str());
    throw;
  }
}

// `container` must point to an AVOutputFormat, as the cast below takes it for one. A failure is
// thrown with state_ half filled; the constructor cleans up.
void VideoFile::open(const std::string& path, int width, int height, int rate_numerator, int rate_denominator,
                     Encoding encoding, unsigned threads, const void* container, const VideoFileOptions& options) {
  const auto* format = static_cast<const AVOutputFormat*>(container);
  if (avformat_alloc_output_context2(&state_->output, format, nullptr, temporary_.c_str()) < 0)
    throw CommandError(path + ": cannot set up the container");

  // Tried in order until one opens: a 10-bit encoder if the library has a working one, else 8 bits
  // in the container's default codec.
  const Candidate candidates[] = {{"libx265", AV_PIX_FMT_YUV420P10LE, 10},
                                  {"libx264", AV_PIX_FMT_YUV420P10LE, 10},
                                  {nullptr, AV_PIX_FMT_YUV420P, 8}};
  const AVCodec* codec = nullptr;
  for (const Candidate& c : candidates) {
    codec = c.encoder != nullptr ? avcodec_find_encoder_by_name(c.encoder) : avcodec_find_encoder(format->video_codec);
    if (codec == nullptr) continue;
    state_->encoder = avcodec_alloc_context3(codec);
    AVCodecContext* e = state_->encoder;
    e->width = width;
    e->height = height;
    e->pix_fmt = c.format;
    // The inverse of the frame rate, so that timestamps count pictures: at 24000/1001 a tick lasts
    // 1001/24000 s.
    e->time_base = AVRational{rate_denominator, rate_numerator};
    e->framerate = AVRational{rate_numerator, rate_denominator};
    e->color_primaries = AVCOL_PRI_SMPTE432;
    e->color_trc = encoding == Encoding::srgb ? AVCOL_TRC_IEC61966_2_1
                   : encoding == Encoding::pq ? AVCOL_TRC_SMPTE2084
                                              : AVCOL_TRC_LINEAR;
    e->colorspace = AVCOL_SPC_BT709;
    e->color_range = AVCOL_RANGE_MPEG;
    // Such containers keep the codec's headers in their own header, and the encoder must know this
    // before it opens.
    if (format->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The encoder's threads are the run's: x265 takes its pool size and
    // frame threads from its own parameters, the others libavcodec's count.
    const unsigned encoder_threads = threads > 0 ? threads : 1;
    e->thread_count = static_cast<int>(encoder_threads);
    if (c.encoder != nullptr && std::strcmp(c.encoder, "libx265") == 0) {
      // With 16 threads this gives pools=16 and frame-threads=4, the most frame threads it asks
      // for.
      const std::string params = "log-level=error:pools=" + std::to_string(encoder_threads) +
                                 ":frame-threads=" + std::to_string(std::min(encoder_threads, 4u)) +
                                 (options.lossless ? ":lossless=1" : "");
      av_opt_set(e->priv_data, "x265-params", params.c_str(), 0);
    }
    if (c.encoder != nullptr) av_opt_set(e->priv_data, "preset", "fast", 0);
    if (options.lossless && c.encoder != nullptr && std::strcmp(c.encoder, "libx264") == 0)
      av_opt_set(e->priv_data, "qp", "0", 0);
    if (avcodec_open2(e, codec, nullptr) >= 0) {
      state_->bits = c.bits;
      break;
    }
    // Clears both, so that after the loop a null encoder means that no candidate opened, and a set
    // one goes with `codec`.
    avcodec_free_context(&state_->encoder);
    codec = nullptr;
  }
  if (state_->encoder == nullptr) throw CommandError(path + ": libavcodec has no usable video encoder");
  description_ = std::string(avcodec_get_name(codec->id)) + " (" + codec->name + "), " +
                 std::to_string(state_->bits) + "-bit";

  state_->stream = avformat_new_stream(state_->output, nullptr);
  if (state_->stream == nullptr) throw CommandError(path + ": cannot add the video track");
  // Copied after avcodec_open2, which fills in the codec headers the container needs.
  avcodec_parameters_from_context(state_->stream->codecpar, state_->encoder);
  // Only a wish: avformat_write_header may choose another time base, which is why drain()
  // rescales.
  state_->stream->time_base = state_->encoder->time_base;
  // Metadata has to be in place before the header is written.
  if (!options.tag_key.empty())
    av_dict_set(&state_->output->metadata, options.tag_key.c_str(), options.tag_value.c_str(), 0);
  int status = avio_open(&state_->output->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
  if (status < 0) throw CommandError("cannot write " + path + ": " + av_error_text(status));
  // Set as soon as the file is open, so that a failure from here on closes it.
  state_->opened = true;
  status = avformat_write_header(state_->output, nullptr);
  if (status < 0) throw CommandError("cannot write " + path + ": " + av_error_text(status));

  // One frame and one packet serve the whole file; add() refills the frame for each picture.
  state_->frame = av_frame_alloc();
  state_->packet = av_packet_alloc();
  state_->frame->format = state_->encoder->pix_fmt;
  state_->frame->width = width;
  state_->frame->height = height;
  if (av_frame_get_buffer(state_->frame, 0) < 0) throw CommandError(path + ": out of memory for a frame");
}

// After finish() the temporary file has become the output and must not be touched. Otherwise the
// file is closed, then removed, so no partial video is left.
VideoFile::~VideoFile() {
  if (finished_) return;
  state_.reset();
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

// `codes` holds width x height pixels row by row, three values each, red first, with 65535 as full
// scale.
void VideoFile::add(const uint16_t* codes) {
  AVFrame* f = state_->frame;
  // The encoder may still hold the last picture's buffer; this gives the frame a new one then, so
  // that writing does not alter a picture waiting to be coded.
  if (av_frame_make_writable(f) < 0) throw CommandError(path_ + ": out of memory for a frame");
  const bool ten = state_->bits == 10;
  // Limited-range Y'CbCr of the coded R'G'B', chroma averaged over 2x2.
  const double top = ten ? 1023.0 : 255.0, unit = ten ? 4.0 : 1.0;
  auto luma_of = [](const uint16_t* p) {
    return (kKr * p[0] + kKg * p[1] + kKb * p[2]) / 65535.0;
  };
  for (int y = 0; y < height_; ++y) {
    const uint16_t* row = codes + 3 * static_cast<size_t>(y) * width_;
    for (int x = 0; x < width_; ++x) {
      // Black and white come to 16 and 235 in 8 bits, and to 64 and 940 in 10.
      const double v = (16.0 + 219.0 * luma_of(row + 3 * x)) * unit;
      const auto q = static_cast<uint16_t>(std::lround(std::fmin(v, top)));
      // linesize counts bytes, so the row is found before the cast to 16-bit samples.
      if (ten) reinterpret_cast<uint16_t*>(f->data[0] + y * f->linesize[0])[x] = q;
      else f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(q);
    }
  }
  for (int y = 0; y < (height_ + 1) / 2; ++y) {
    for (int x = 0; x < (width_ + 1) / 2; ++x) {
      double cb = 0, cr = 0;
      int n = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const int sx = 2 * x + dx, sy = 2 * y + dy;
          if (sx >= width_ || sy >= height_) continue;
          const uint16_t* p = codes + 3 * (static_cast<size_t>(sy) * width_ + sx);
          const double l = luma_of(p);
          // The divisors bring the differences to -0.5..0.5. Pure blue has a luma of 0.0722, so
          // its Cb is 0.9278 / 1.8556 = 0.5, coded as 240, or 960 in 10 bits.
          cb += (p[2] / 65535.0 - l) / (2.0 * (1.0 - kKb));
          cr += (p[0] / 65535.0 - l) / (2.0 * (1.0 - kKr));
          ++n;
        }
      const auto q = [&](double c) {
        return static_cast<uint16_t>(std::lround(std::fmin((128.0 + 224.0 * c / n) * unit, top)));
      };
      if (ten) {
        reinterpret_cast<uint16_t*>(f->data[1] + y * f->linesize[1])[x] = q(cb);
        reinterpret_cast<uint16_t*>(f->data[2] + y * f->linesize[2])[x] = q(cr);
      } else {
        f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(q(cb));
        f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(q(cr));
      }
    }
  }
  f->pts = next_pts_++;
  const int status = avcodec_send_frame(state_->encoder, f);
  if (status < 0) throw CommandError(path_ + ": encoding failed: " + av_error_text(status));
  // Taking out the waiting packets after each picture keeps the encoder ready to accept the next
  // one.
  drain();
}

// Ends normally in two ways: EAGAIN, when the encoder wants more pictures first, and EOF, after
// finish() has sent the null frame. An encoder that reorders may give nothing for the first
// pictures.
void VideoFile::drain() {
  for (;;) {
    const int status = avcodec_receive_packet(state_->encoder, state_->packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
    if (status < 0) throw CommandError(path_ + ": encoding failed: " + av_error_text(status));
    // Each picture lasts one frame: without a duration MP4's last sample
    // gets none, and players and FFmpeg drop it.
    if (state_->packet->duration == 0) state_->packet->duration = 1;
    // Converts times and duration together, so the duration must be set before. From 1/25 s to a
    // track in 1/1000 s, picture 3 moves from 3 to 120.
    av_packet_rescale_ts(state_->packet, state_->encoder->time_base, state_->stream->time_base);
    state_->packet->stream_index = state_->stream->index;
    // The muxer takes the packet's reference and leaves it blank for the next receive.
    const int written = av_interleaved_write_frame(state_->output, state_->packet);
    if (written < 0) throw CommandError("cannot write " + path_ + ": " + av_error_text(written));
  }
}

void VideoFile::finish() {
  // A null frame makes the encoder release the pictures it holds back; they must be written before
  // the trailer.
  avcodec_send_frame(state_->encoder, nullptr);
  drain();
  int status = av_write_trailer(state_->output);
  if (status < 0) throw CommandError("cannot write " + path_ + ": " + av_error_text(status));
  status = avio_closep(&state_->output->pb);
  // Cleared before the status is tested, so that State does not close the file again when this
  // throws.
  state_->opened = false;
  if (status < 0) throw CommandError("cannot write " + path_ + ": " + av_error_text(status));
  refuse_to_replace_non_regular(path_);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    // Saved at once, as building the message may change errno.
    const int error = errno;
    throw CommandError("cannot write " + path_ + ": " + std::strerror(error));
  }
  // Set last: after a failure above, the destructor still removes the temporary file.
  finished_ = true;
}

}  // namespace velmora_cli
