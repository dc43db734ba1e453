// libavformat reading the tool's own input streams, and the pieces of
// libavformat that the container reader and rewriter share.
#ifndef VELMORA_TOOLS_MEDIA_AVIO_STREAM_H
#define VELMORA_TOOLS_MEDIA_AVIO_STREAM_H

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <new>
#include <string>

#include "media/input_stream.h"

namespace velmora_media {

inline std::string av_error_text(int code) {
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

// libavformat's reads and seeks, served from the stream the tool opened:
// the file is opened once, and a pipe reads as far as the format allows.
class AvioInput {
 public:
  explicit AvioInput(InputStream& in) : in_(in) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    context_ = avio_alloc_context(buffer, kBufferBytes, 0, this, &AvioInput::read, nullptr,
                                  in.regular() ? &AvioInput::seek : nullptr);
    if (context_ == nullptr) {
      av_free(buffer);
      throw std::bad_alloc();
    }
    context_->seekable = in.regular() ? AVIO_SEEKABLE_NORMAL : 0;
  }
  ~AvioInput() {
    if (context_ != nullptr) av_freep(&context_->buffer);
    avio_context_free(&context_);
  }
  AvioInput(const AvioInput&) = delete;
  AvioInput& operator=(const AvioInput&) = delete;

  AVIOContext* context() const { return context_; }
  // libavformat's text for `code`, or the system's reason for a failed read.
  std::string reason(int code) const { return failure_.empty() ? av_error_text(code) : failure_; }

 private:
  static constexpr int kBufferBytes = 1 << 16;

  static int read(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<AvioInput*>(opaque);
    try {
      const size_t got = self->in_.read(buffer, static_cast<size_t>(size));
      return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    } catch (const std::exception& e) {
      self->failure_ = e.what();
      return AVERROR(EIO);
    }
  }
  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<AvioInput*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(self->in_.size());
    int64_t target = offset;
    if (whence == SEEK_CUR) target += static_cast<int64_t>(self->in_.position());
    if (whence == SEEK_END) target += static_cast<int64_t>(self->in_.size());
    if (target < 0 || !self->in_.seek(static_cast<uint64_t>(target))) return AVERROR(EINVAL);
    return target;
  }

  InputStream& in_;
  AVIOContext* context_ = nullptr;
  std::string failure_;
};

// A format context that reads through `io` (libavformat's own logging
// quiet: the tool says what failed), for avformat_open_input().
inline AVFormatContext* context_reading(AvioInput& io) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) throw std::bad_alloc();
  context->pb = io.context();
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  return context;
}

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_AVIO_STREAM_H
