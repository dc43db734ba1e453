/*
 * Copies the packets of coded video segments into one Matroska file, giving them new timestamps. A
 * segment's tag names its frames and its film; segment_tag writes that text and segment_of parses
 * it, so the two formats must stay in step. join_segments checks the tags, then reads the segments
 * twice: once to compare their coding and measure the reordering, once to write. The output grows
 * under a temporary name and takes its own by a rename at the end.
 */
#include "render/segment_join.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "support/content_digest.h"
#include "support/interruption.h"
#include "support/output_files.h"

namespace velmora_cli {

namespace {

using Input = std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)>;

// A context reads forward from the first packet, so each pass over a segment calls this anew. The
// deleter takes over only after a successful open, as avformat_open_input frees its context itself
// on failure.
Input open_segment(const std::string& path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) throw CommandError(path + ": cannot open as video");
  Input input(raw, [](AVFormatContext* f) { avformat_close_input(&f); });
  if (avformat_find_stream_info(input.get(), nullptr) < 0 || input->nb_streams != 1 ||
      input->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    throw CommandError(path + ": not a video segment of velmora render");
  return input;
}

struct Segment {
  FramePart part;
  size_t film_frames = 0;
  std::string film;
};

// Splits a tag such as "0-99/240 1234:ab" into frames 0 to 99, film length 240 and film "1234:ab".
// The film text is compared as a whole and not parsed further.
Segment segment_of(const std::string& path) {
  struct stat st {};
  // A join opens each segment three times, and a pipe would not give its bytes again.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw CommandError(path + ": a segment is a regular file");
  const Input input = open_segment(path);
  const AVDictionaryEntry* tag = av_dict_get(input->metadata, kSegmentTag, nullptr, 0);
  Segment s;
  s.part.name = path;
  unsigned long long first = 0, last = 0, frames = 0;
  char film[128] = {};
  // The width 127 leaves room for the terminating zero in film[128].
  if (tag == nullptr || std::sscanf(tag->value, "%llu-%llu/%llu %127s", &first, &last, &frames, film) != 4 || last < first)
    throw CommandError(path + ": not a segment of velmora render --frames (no " + kSegmentTag + " tag)");
  s.part.frames = FrameRange{static_cast<size_t>(first), static_cast<size_t>(last)};
  s.film_frames = static_cast<size_t>(frames);
  s.film = film;
  return s;
}

std::string av_error_text(int status) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(status, text, sizeof text);
  return text;
}

}  // namespace

// The range may run past the film's end: 200-299 of 240 frames is written as "200-239/240". With
// `frames` 0 the last frame is the first, since frames - 1 would wrap around.
std::string segment_tag(const std::string& film, const FrameRange& range, size_t frames) {
  struct stat st {};
  std::string digest;
  if (::stat(film.c_str(), &st) != 0 || !digest_of_file(film, kFilmHeadBytes, &digest))
    throw CommandError("cannot read " + film);
  const size_t last = frames == 0 ? range.first : std::min(range.last, frames - 1);
  return std::to_string(range.first) + "-" + std::to_string(last) + "/" + std::to_string(frames) + " " +
         std::to_string(static_cast<unsigned long long>(st.st_size)) + ":" + digest;
}

bool is_video_segment(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".mkv") == 0;
}

// Needs at least one path, as the first segment is the one the others are compared with.
int join_segments(const std::vector<std::string>& paths, const std::string& output, Io& io) {
  av_log_set_level(AV_LOG_QUIET);
  std::vector<Segment> segments;
  std::vector<FramePart> parts;
  for (const std::string& path : paths) {
    segments.push_back(segment_of(path));
    const Segment& s = segments.back();
    if (s.film != segments.front().film || s.film_frames != segments.front().film_frames)
      throw CommandError(path + ": a segment of another film than " + segments.front().part.name);
    parts.push_back(s.part);
  }
  // The passes below add up frame offsets part by part, so `parts` must be in film order from here
  // on.
  order_and_check_coverage(parts, segments.front().film_frames, "segment");

  refuse_to_replace_non_regular(output);
  const std::string temporary = temporary_file_beside(output);
  // Declared before `out`, so destroyed after it: on an exception the file is closed first and
  // then removed.
  struct Cleanup {
    const std::string& path;
    bool keep = false;
    ~Cleanup() {
      if (!keep) std::remove(path.c_str());
    }
  } cleanup{temporary};
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "matroska", temporary.c_str()) < 0)
    throw CommandError(output + ": cannot set up the container");
  // After a successful avio_closep below, pb is null and the deleter does not close it a second
  // time.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> out(raw, [](AVFormatContext* f) {
    if (f->pb != nullptr) avio_closep(&f->pb);
    avformat_free_context(f);
  });
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  AVStream* stream = nullptr;
  AVRational frame_time{0, 1};
  // Matroska keeps presentation times only; the muxer takes decoding times
  // too, rising, and none after its frame's presentation: the packets'
  // places in decoding order, less the deepest reordering of all segments.
  auto in_frames = [&](int64_t t, const AVStream* from) {
    // Rounds to the nearest frame: 42 ms at 24 frames a second is 1.008 frames, so frame 1.
    return t == AV_NOPTS_VALUE ? t : av_rescale_q_rnd(t, from->time_base, frame_time, AV_ROUND_NEAR_INF);
  };
  int64_t delay = 0;
  for (const FramePart& part : parts) {
    const Input in = open_segment(part.name);
    const AVStream* from = in->streams[0];
    // Matroska states a track's frame duration, which r_frame_rate gives; the
    // average is taken from rounded times.
    const AVRational rate = from->r_frame_rate.num > 0 ? from->r_frame_rate : from->avg_frame_rate;
    // The first part sets the track's parameters and the frame duration; later parts must match
    // them, since one track has one codec header.
    if (stream == nullptr) {
      stream = avformat_new_stream(out.get(), nullptr);
      if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, from->codecpar) < 0)
        throw CommandError(output + ": cannot add the video track");
      // A tag from the source container may mean nothing to this muxer; 0 lets it choose.
      stream->codecpar->codec_tag = 0;
      stream->time_base = from->time_base;
      frame_time = AVRational{rate.den, rate.num};
    } else if (from->codecpar->codec_id != stream->codecpar->codec_id ||
               from->codecpar->width != stream->codecpar->width || from->codecpar->height != stream->codecpar->height ||
               av_cmp_q(AVRational{rate.den, rate.num}, frame_time) != 0) {
      throw CommandError(part.name + ": coded otherwise than " + parts.front().name + " (codec, size or frame rate)");
    }
    for (int64_t i = 0; av_read_frame(in.get(), packet.get()) >= 0; ++i) {
      const int64_t pts = in_frames(packet->pts, from);
      if (pts == AV_NOPTS_VALUE) throw CommandError(part.name + ": a packet without a presentation time");
      // Packets shown as frames 0, 3, 1, 2 have i - pts of 0, -2, 1, 1, so the delay is 1 and
      // their decoding times become -1, 0, 1, 2, none after its presentation. Without reordering
      // the delay stays 0.
      delay = std::max(delay, i - pts);
      av_packet_unref(packet.get());
    }
  }
  int status = avio_open(&out->pb, temporary.c_str(), AVIO_FLAG_WRITE);
  // The muxer may replace stream->time_base here, so packet times are rescaled to it only
  // afterwards.
  if (status >= 0) status = avformat_write_header(out.get(), nullptr);
  if (status < 0) throw CommandError("cannot write " + output + ": " + av_error_text(status));
  int64_t offset = 0;  // frames of the segments before
  size_t frames = 0;
  for (const FramePart& part : parts) {
    InterruptionWatch::check();
    const Input in = open_segment(part.name);
    const AVStream* from = in->streams[0];
    // Timestamps in frames, so that each frame's time is the one a single
    // run's video gives it, whatever the container rounded them to.
    int64_t segment_frames = 0, i = 0;
    for (;; ++i) {
      const int read = av_read_frame(in.get(), packet.get());
      if (read == AVERROR_EOF) break;
      if (read < 0) throw CommandError(part.name + ": reading failed: " + av_error_text(read));
      const int64_t pts = in_frames(packet->pts, from);
      // Packets come in decoding order, so the last one read need not be the last shown. Times 0,
      // 3, 1, 2 give 4 frames, and the next segment starts at 4.
      segment_frames = std::max(segment_frames, pts + 1);
      packet->pts = av_rescale_q(pts + offset, frame_time, stream->time_base);
      packet->dts = av_rescale_q(i - delay + offset, frame_time, stream->time_base);
      packet->duration = av_rescale_q(1, frame_time, stream->time_base);
      packet->stream_index = stream->index;
      // The byte position belonged to the segment's file; -1 marks it unknown.
      packet->pos = -1;
      // Takes over the packet's reference and leaves the packet blank, so this loop needs no
      // unref, unlike the first pass.
      const int written = av_interleaved_write_frame(out.get(), packet.get());
      if (written < 0) throw CommandError("cannot write " + output + ": " + av_error_text(written));
      ++frames;
    }
    offset += segment_frames;
  }
  status = av_write_trailer(out.get());
  // Buffered bytes may reach the disk only on closing, so its status counts as a write error too.
  if (status >= 0) status = avio_closep(&out->pb);
  if (status < 0) throw CommandError("cannot write " + output + ": " + av_error_text(status));
  // Something else may have appeared at the path since the first check.
  refuse_to_replace_non_regular(output);
  if (std::rename(temporary.c_str(), output.c_str()) != 0) throw CommandError("cannot write " + output);
  // Set only once the rename has succeeded; any earlier exit removes the temporary file.
  cleanup.keep = true;
  io.err << "velmora: joined " << parts.size() << " segments, " << frames << " frames, into " << output << "\n";
  return 0;
}

}  // namespace velmora_cli
