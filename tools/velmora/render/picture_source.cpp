/*
 * Opens a video with libavformat, decodes its HEVC or AV1 track with libavcodec, and hands out
 * pictures as 16-bit luma and full-size chroma planes. next_decoded() alternates between
 * receive(), which takes finished frames from the decoder, and feeding packets until a frame comes
 * out. Each frame passes check_format() before the caller gets it, and the first one also fills in
 * the assumptions and the static metadata. next() adds the chroma step at once, while callers of
 * next_decoded() can run it with a ChromaUpsampler of their own. draining_ marks that the input
 * has ended, and only seek() clears it.
 */
#include "render/picture_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/command.h"

namespace velmora_cli {

namespace {

std::string av_error_text(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return text;
}

const char* or_unknown(const char* name) { return name != nullptr ? name : "unknown"; }

}  // namespace

// Frees its members even when the PictureSource constructor throws half way: the unique_ptr that
// holds it is complete by then, and the libav free functions accept pointers that are still null.
struct PictureSource::State {
  AVFormatContext* input = nullptr;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int track = -1;
  ~State() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
  }
};

PictureSource::PictureSource(const std::string& path, int threads) : state_(new State), name_(path) {
  // Process-wide: libav prints nothing of its own, and errors are reported through the
  // CommandErrors here.
  av_log_set_level(AV_LOG_QUIET);
  int status = avformat_open_input(&state_->input, path.c_str(), nullptr, nullptr);
  if (status < 0) throw CommandError(path + ": cannot open as video: " + av_error_text(status));
  status = avformat_find_stream_info(state_->input, nullptr);
  if (status < 0) throw CommandError(path + ": cannot read the video: " + av_error_text(status));
  for (unsigned i = 0; i < state_->input->nb_streams; ++i) {
    const AVCodecID id = state_->input->streams[i]->codecpar->codec_id;
    if (id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_AV1) {
      state_->track = static_cast<int>(i);
      break;
    }
  }
  if (state_->track < 0) throw CommandError(path + ": no pictures: no HEVC or AV1 video track");
  const AVStream* stream = state_->input->streams[state_->track];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) throw CommandError(path + ": libavcodec has no decoder for its video");
  state_->decoder = avcodec_alloc_context3(codec);
  state_->packet = av_packet_alloc();
  state_->frame = av_frame_alloc();
  if (state_->decoder == nullptr || state_->packet == nullptr || state_->frame == nullptr)
    throw CommandError(path + ": out of memory for the decoder");
  avcodec_parameters_to_context(state_->decoder, stream->codecpar);
  state_->decoder->thread_count = threads;
  status = avcodec_open2(state_->decoder, codec, nullptr);
  if (status < 0) throw CommandError(path + ": cannot start the decoder: " + av_error_text(status));
  // An average rate of zero means it is unknown; r_frame_rate is the fallback, and when that is
  // unusable too the members' 24/1 stands.
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    rate_num_ = rate.num;
    rate_den_ = rate.den;
  }
}

// Defaulted here, where State is a complete type, as unique_ptr needs to delete it.
PictureSource::~PictureSource() = default;

// In HEVC's units (chromaticity steps of 0.00002, luminance of 0.0001
// cd/m2), as the tool takes and writes them elsewhere.
void PictureSource::read_static_metadata(const void* opaque) {
  const AVFrame* f = static_cast<const AVFrame*>(opaque);
  if (const AVFrameSideData* d = av_frame_get_side_data(f, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
    const auto* m = reinterpret_cast<const AVMasteringDisplayMetadata*>(d->data);
    // Rationals become whole steps, rounded, with negatives raised to 0: a red x of 0.708 gives
    // 35400, a peak of 1000 cd/m2 gives 10000000.
    auto steps = [](AVRational v, double per_unit) {
      return static_cast<uint32_t>(std::lround(std::max(0.0, av_q2d(v)) * per_unit));
    };
    velmora_media::MasteringDisplay md;
    if (m->has_primaries) {
      constexpr double kChromaticitySteps = 50000;
      // libavutil orders the primaries red, green, blue, while HEVC's SEI message starts with
      // green.
      md.red_x = static_cast<uint16_t>(steps(m->display_primaries[0][0], kChromaticitySteps));
      md.red_y = static_cast<uint16_t>(steps(m->display_primaries[0][1], kChromaticitySteps));
      md.green_x = static_cast<uint16_t>(steps(m->display_primaries[1][0], kChromaticitySteps));
      md.green_y = static_cast<uint16_t>(steps(m->display_primaries[1][1], kChromaticitySteps));
      md.blue_x = static_cast<uint16_t>(steps(m->display_primaries[2][0], kChromaticitySteps));
      md.blue_y = static_cast<uint16_t>(steps(m->display_primaries[2][1], kChromaticitySteps));
      md.white_x = static_cast<uint16_t>(steps(m->white_point[0], kChromaticitySteps));
      md.white_y = static_cast<uint16_t>(steps(m->white_point[1], kChromaticitySteps));
    }
    if (m->has_luminance) {
      constexpr double kLuminanceSteps = 10000;
      md.max_luminance = steps(m->max_luminance, kLuminanceSteps);
      md.min_luminance = steps(m->min_luminance, kLuminanceSteps);
    }
    // Side data can be present with neither half set; the optional then stays empty. With one half
    // set, the other keeps what MasteringDisplay starts with.
    if (m->has_primaries || m->has_luminance) mastering_display_ = md;
  }
  if (const AVFrameSideData* d = av_frame_get_side_data(f, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
    const auto* c = reinterpret_cast<const AVContentLightMetadata*>(d->data);
    // libavutil's fields are wider than the 16 bits kept here; larger values stop at 65535 rather
    // than wrap.
    content_light_ = velmora_media::ContentLight{static_cast<uint16_t>(std::min(c->MaxCLL, 65535u)),
                                                 static_cast<uint16_t>(std::min(c->MaxFALL, 65535u))};
  }
}

// Runs for each frame received, so a stream that changes its format or colour description midway
// is refused at that picture.
void PictureSource::check_format(const void* opaque) {
  const AVFrame* f = static_cast<const AVFrame*>(opaque);
  const auto format = static_cast<AVPixelFormat>(f->format);
  const std::string wanted = "; render takes 10-bit 4:2:0 PQ BT.2020 pictures, as HDR10+ carries them";
  if (format != AV_PIX_FMT_YUV420P10LE)
    throw CommandError(name_ + ": pictures are " + or_unknown(av_get_pix_fmt_name(format)) + wanted);
  // Unspecified is no contradiction: HDR10+ metadata implies PQ BT.2020.
  if (!checked_) {
    // Cleared first because checked_ is set only after a whole check has passed: a refused first
    // picture would otherwise leave its notes to the next one.
    assumed_.clear();
    auto note = [this](const char* what) { assumed_ += (assumed_.empty() ? "" : ", ") + std::string(what); };
    if (f->color_trc == AVCOL_TRC_UNSPECIFIED) note("transfer");
    if (f->color_primaries == AVCOL_PRI_UNSPECIFIED) note("primaries");
    if (f->colorspace == AVCOL_SPC_UNSPECIFIED) note("matrix");
    read_static_metadata(f);
  }
  if (f->color_trc != AVCOL_TRC_SMPTE2084 && f->color_trc != AVCOL_TRC_UNSPECIFIED)
    throw CommandError(name_ + ": the transfer is " + or_unknown(av_color_transfer_name(f->color_trc)) +
                       ", not PQ (SMPTE ST 2084)" + wanted);
  if (f->color_primaries != AVCOL_PRI_BT2020 && f->color_primaries != AVCOL_PRI_UNSPECIFIED)
    throw CommandError(name_ + ": the primaries are " + or_unknown(av_color_primaries_name(f->color_primaries)) +
                       ", not BT.2020" + wanted);
  if (f->colorspace != AVCOL_SPC_BT2020_NCL && f->colorspace != AVCOL_SPC_UNSPECIFIED)
    throw CommandError(name_ + ": the matrix is " + or_unknown(av_color_space_name(f->colorspace)) +
                       ", not BT.2020 non-constant luminance" + wanted);
}

// Allocates an empty frame without sample buffers; receive() later moves a decoded frame's buffers
// into it.
DecodedPicture::DecodedPicture() : frame_(av_frame_alloc()) {
  if (frame_ == nullptr) throw CommandError("out of memory for a picture");
}

DecodedPicture::~DecodedPicture() {
  AVFrame* f = static_cast<AVFrame*>(frame_);
  av_frame_free(&f);
}

// The upsampler for the pictures' size and siting, and its 4:4:4 output.
struct ChromaUpsampler::State {
  SwsContext* context = nullptr;
  int width = 0, height = 0;
  AVChromaLocation siting = AVCHROMA_LOC_UNSPECIFIED;
  AVFrame* full = nullptr;
  ~State() {
    sws_freeContext(context);
    av_frame_free(&full);
  }
};

ChromaUpsampler::ChromaUpsampler() : state_(new State) {}
ChromaUpsampler::~ChromaUpsampler() = default;

void ChromaUpsampler::picture_of(const DecodedPicture& decoded, Picture* picture, const std::string& name) {
  const AVFrame* f = static_cast<const AVFrame*>(decoded.frame_);
  State& s = *state_;
  // HEVC and AV1 4:2:0 without a stated siting: chroma co-sited with the
  // left luma sample, half way down (the codecs' default).
  const AVChromaLocation siting = f->chroma_location != AVCHROMA_LOC_UNSPECIFIED ? f->chroma_location
                                                                                 : AVCHROMA_LOC_LEFT;
  // The context and its output frame are kept between calls and rebuilt when size or siting
  // changes, since libswscale fixes its filters for these at init.
  if (s.context == nullptr || s.width != f->width || s.height != f->height || s.siting != siting) {
    sws_freeContext(s.context);
    av_frame_free(&s.full);
    s.context = sws_alloc_context();
    if (s.context == nullptr) throw CommandError(name + ": out of memory for the chroma upsampler");
    int h_position = 0, v_position = 128;  // in 1/256 of a luma sample
    // LEFT yields 0 and 128, the same as the starting values; TOPLEFT yields 0 and 0.
    avcodec_enum_to_chroma_pos(&h_position, &v_position, siting);
    av_opt_set_int(s.context, "srcw", f->width, 0);
    av_opt_set_int(s.context, "srch", f->height, 0);
    av_opt_set_int(s.context, "dstw", f->width, 0);
    av_opt_set_int(s.context, "dsth", f->height, 0);
    av_opt_set_int(s.context, "src_format", AV_PIX_FMT_YUV420P10LE, 0);
    av_opt_set_int(s.context, "dst_format", AV_PIX_FMT_YUV444P10LE, 0);
    av_opt_set_int(s.context, "sws_flags", SWS_BILINEAR | SWS_ACCURATE_RND, 0);
    av_opt_set_int(s.context, "src_h_chr_pos", h_position, 0);
    av_opt_set_int(s.context, "src_v_chr_pos", v_position, 0);
    av_opt_set_int(s.context, "dst_h_chr_pos", 0, 0);
    av_opt_set_int(s.context, "dst_v_chr_pos", 0, 0);
    if (sws_init_context(s.context, nullptr, nullptr) < 0) {
      sws_freeContext(s.context);
      // Null after the free, so that neither the destructor nor the next call frees it again.
      s.context = nullptr;
      throw CommandError(name + ": libswscale cannot upsample the pictures' chroma");
    }
    s.full = av_frame_alloc();
    if (s.full == nullptr) throw CommandError(name + ": out of memory for a picture");
    s.full->format = AV_PIX_FMT_YUV444P10LE;
    s.full->width = f->width;
    s.full->height = f->height;
    if (av_frame_get_buffer(s.full, 0) < 0) throw CommandError(name + ": out of memory for a picture");
    s.width = f->width;
    s.height = f->height;
    s.siting = siting;
  }
  sws_scale(s.context, f->data, f->linesize, 0, f->height, s.full->data, s.full->linesize);

  picture->width = f->width;
  picture->height = f->height;
  picture->full_range = f->color_range == AVCOL_RANGE_JPEG;
  const size_t pixels = static_cast<size_t>(f->width) * f->height;
  picture->luma.resize(pixels);
  picture->cb.resize(pixels);
  picture->cr.resize(pixels);
  // Row by row, because linesize counts bytes and may include padding while the vectors are
  // packed: a row of 1920 samples copies 3840 bytes, whatever the stride.
  auto copy = [](uint16_t* to, const uint8_t* from, int stride, int w, int h) {
    for (int y = 0; y < h; ++y) std::memcpy(to + static_cast<size_t>(y) * w, from + static_cast<size_t>(y) * stride, 2 * static_cast<size_t>(w));
  };
  // Luma as decoded; chroma through the upsampler.
  copy(picture->luma.data(), f->data[0], f->linesize[0], f->width, f->height);
  copy(picture->cb.data(), s.full->data[1], s.full->linesize[1], f->width, f->height);
  copy(picture->cr.data(), s.full->data[2], s.full->linesize[2], f->width, f->height);
}

// False covers two cases, a decoder that needs more input and one fully drained; next_decoded()
// tells them apart by draining_.
bool PictureSource::receive(DecodedPicture* decoded) {
  const int status = avcodec_receive_frame(state_->decoder, state_->frame);
  if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return false;
  if (status < 0) throw CommandError(name_ + ": decoding failed: " + av_error_text(status));
  check_format(state_->frame);
  checked_ = true;
  AVFrame* into = static_cast<AVFrame*>(decoded->frame_);
  // av_frame_move_ref() overwrites its target without releasing it, so the picture held before is
  // dropped first. The move leaves the decoder-side frame blank for the next call.
  av_frame_unref(into);
  av_frame_move_ref(into, state_->frame);
  return true;
}

// The landing point may lie before the requested time, so earlier pictures can come out first;
// time_of() lets the caller tell them apart.
bool PictureSource::seek(int64_t time) {
  if (av_seek_frame(state_->input, state_->track, time, AVSEEK_FLAG_BACKWARD) < 0) return false;
  // Frames buffered before the jump would otherwise come out after it, and a drained decoder takes
  // no more packets until it is flushed.
  avcodec_flush_buffers(state_->decoder);
  draining_ = false;
  return true;
}

int64_t PictureSource::time_of(const DecodedPicture& decoded) {
  const AVFrame* f = static_cast<const AVFrame*>(decoded.frame_);
  // best_effort_timestamp comes first because libavcodec can estimate it for a frame that has no
  // pts of its own.
  const int64_t t = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
  return t == AV_NOPTS_VALUE ? INT64_MIN : t;
}

bool PictureSource::next(Picture* picture) {
  DecodedPicture decoded;
  if (!next_decoded(&decoded)) return false;
  upsampler_.picture_of(decoded, picture, name_);
  return true;
}

bool PictureSource::next_decoded(DecodedPicture* decoded) {
  for (;;) {
    if (receive(decoded)) return true;
    if (draining_) {
      // checked_ survives a seek, so once a picture has come through, running out after a jump is
      // a plain end and not an error.
      if (!checked_) throw CommandError(name_ + ": no pictures: the video track decodes to nothing");
      return false;
    }
    const int status = av_read_frame(state_->input, state_->packet);
    if (status == AVERROR_EOF) {
      // The null packet below starts draining: the decoder gives up the frames it held back for
      // reordering, and the loop returns to receive() for them.
      draining_ = true;
      avcodec_send_packet(state_->decoder, nullptr);
      continue;
    }
    if (status < 0) throw CommandError(name_ + ": reading the video failed: " + av_error_text(status));
    if (state_->packet->stream_index == state_->track) {
      const int sent = avcodec_send_packet(state_->decoder, state_->packet);
      // receive() has just found the decoder waiting for input, so it has room for this packet.
      // One it rejects as invalid data is skipped and decoding goes on.
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
        throw CommandError(name_ + ": decoding failed: " + av_error_text(sent));
    }
    // Packets of other tracks hold a reference too, so the release stands outside the track test.
    av_packet_unref(state_->packet);
  }
}

}  // namespace velmora_cli
