#include "media/container_rewrite.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <regex>
#include <string>
#include <vector>

#include "media/av1_obu.h"
#include "media/av1_unit_edits.h"
#include "media/avio_stream.h"
#include "media/hevc_packets.h"
#include "media/hevc_unit_edits.h"
#include "media/parse_error.h"
#include "media/stream_rewrite.h"
#include "media/track_description.h"
#include "media/unit_numbering.h"

namespace velmora_media {

namespace {

// Frees the format context but not its I/O context, which stays with AvioOutput.
struct OutputFreer {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};

// libavformat's writes and seeks, served by the target.
class AvioOutput {
 public:
  // Keeps a reference to the target, which must outlive this object. Without write_at no seek
  // function is given and the context is marked unseekable, so the muxer knows it cannot go back
  // to patch earlier bytes.
  explicit AvioOutput(const ContainerTarget& target) : target_(target) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) throw std::bad_alloc();
    context_ = avio_alloc_context(buffer, kBufferBytes, 1, this, nullptr, &AvioOutput::write,
                                  target.write_at ? &AvioOutput::seek : nullptr);
    if (context_ == nullptr) {
      av_free(buffer);
      throw std::bad_alloc();
    }
    context_->seekable = target.write_at ? AVIO_SEEKABLE_NORMAL : 0;
  }
  ~AvioOutput() {
    // Frees the buffer through the context, since libavformat may have replaced the one allocated
    // in the constructor. avio_context_free does not free it.
    if (context_ != nullptr) av_freep(&context_->buffer);
    avio_context_free(&context_);
  }
  AvioOutput(const AvioOutput&) = delete;
  AvioOutput& operator=(const AvioOutput&) = delete;

  AVIOContext* context() const { return context_; }
  // The target's failure, rethrown where libavformat gave up.
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  static constexpr int kBufferBytes = 1 << 16;

  // Called from C code, which an exception must not cross: it is stored here and an I/O error
  // returned in its place.
  static int write(void* opaque, uint8_t* bytes, int size) {
    auto* self = static_cast<AvioOutput*>(opaque);
    try {
      const auto n = static_cast<uint64_t>(size);
      // Over what is there, then past its end.
      const uint64_t over = self->position_ < self->size_ ? std::min(n, self->size_ - self->position_) : 0;
      // With position 100, size 150 and 80 bytes to write, 50 go over old bytes at 100 and 30 are
      // appended, leaving both at 180. Without write_at there is no seeking, so position equals
      // size and this is never reached.
      if (over > 0) self->target_.write_at(self->position_, bytes, static_cast<size_t>(over));
      if (n > over) self->target_.append(bytes + over, static_cast<size_t>(n - over));
      self->position_ += n;
      self->size_ = std::max(self->size_, self->position_);
      return size;
    } catch (...) {
      self->failure_ = std::current_exception();
      return AVERROR(EIO);
    }
  }
  static int64_t seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<AvioOutput*>(opaque);
    // AVSEEK_FORCE is a flag that may be mixed into whence, so it is cleared before the
    // comparisons. AVSEEK_SIZE asks for the size and must not move the position.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(self->size_);
    int64_t target = offset;
    if (whence == SEEK_CUR) target += static_cast<int64_t>(self->position_);
    if (whence == SEEK_END) target += static_cast<int64_t>(self->size_);
    // Only within what was written: nothing leaves a hole.
    if (target < 0 || static_cast<uint64_t>(target) > self->size_) return AVERROR(EINVAL);
    self->position_ = static_cast<uint64_t>(target);
    return target;
  }

  // The position is where the next write lands and the size is the highest offset reached;
  // position never exceeds size.
  const ContainerTarget& target_;
  AVIOContext* context_ = nullptr;
  uint64_t position_ = 0, size_ = 0;
  std::exception_ptr failure_;
};

// "3.208 s".
std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

// Positive statuses are successes too. The target's stored exception goes first, because the
// status would tell no more than an I/O error.
void check(int status, const std::string& what, const AvioOutput& out) {
  if (status >= 0) return;
  out.rethrow();
  throw ParseError("", what + ": " + av_error_text(status));
}

// The rate asked of a raw demuxer to tell its own guess from the stream's.
constexpr const char* kNoStatedRate = "1/7";
// The same rate as a number, to compare with what the demuxer gives back. The two constants must
// stay equal, or a guess would pass for a stated rate.
constexpr AVRational kNoStatedRateValue = {1, 7};

// Packets are numbered from their offsets: NAL units and OBUs of packet
// i lie at (i << 32) plus their offset in it.
constexpr unsigned kPacketShift = 32;

// An error's positions ("byte N", N numbered as above) in the file's own
// bytes where libavformat says where the packet lies, else within the
// packet.
std::string file_positions(const std::string& text, uint64_t base, int64_t packet_at) {
  static const std::regex kByte("byte ([0-9]+)");
  std::string out;
  auto from = text.cbegin();
  for (std::sregex_iterator m(text.begin(), text.end(), kByte), end; m != end; ++m) {
    out.append(from, (*m)[0].first);
    from = (*m)[0].second;
    const uint64_t n = std::stoull((*m)[1].str());
    if (n < base) {
      out += (*m)[0].str();
    } else if (packet_at >= 0) {
      out += at_byte(static_cast<uint64_t>(packet_at) + (n - base));
    } else {
      out += "byte " + std::to_string(n - base) + " of the packet";
    }
  }
  out.append(from, text.cend());
  return out;
}

// The edits come with stream-wide offsets, but apply_edits works on one packet's bytes. For packet
// 3 the base is 0x300000000, so an edit at 0x300000040 moves to 0x40.
std::vector<ByteEdit> rebased(std::vector<ByteEdit> edits, uint64_t base) {
  for (ByteEdit& e : edits) e.offset -= base;
  return edits;
}

// The OBUs of an AV1 packet, as the stream readers report them.
void take_av1_packet(UnitNumbering& numbering, const uint8_t* data, size_t size, uint64_t base,
                     const MetadataChanges& changes, RewriteReport& report) {
  for (const Obu& obu : split_obus(ByteView(data, size))) {
    ObuPlace place;
    place.unit = base;
    place.type = obu.type;
    place.offset = base + obu.offset;
    place.end = base + static_cast<uint64_t>(obu.payload.data + obu.payload.size - data);
    if (obu_leads_with_frame_bits(obu.type) && obu.payload.size > 0) place.leading_byte = obu.payload[0];
    if (obu.type == av1_obu_type::kMetadata) {
      size_t at = 0;
      if (!read_leb128(obu.payload, &at, &place.metadata_type)) place.metadata_type = 0;
      place.hdr10plus = hdr10plus_from_obu(obu).has_value();
    }
    take_av1_obu(numbering, place, changes, false, report);
  }
}

void copy_chapters(const AVFormatContext* in, AVFormatContext* out) {
  if (in->nb_chapters == 0) return;
  // Allocated with libavutil's functions because avformat_free_context will free the array and its
  // chapters.
  out->chapters = static_cast<AVChapter**>(av_calloc(in->nb_chapters, sizeof(AVChapter*)));
  if (out->chapters == nullptr) throw std::bad_alloc();
  for (unsigned i = 0; i < in->nb_chapters; ++i) {
    auto* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (c == nullptr) throw std::bad_alloc();
    // Counted as soon as it is stored, so if a later allocation throws, freeing the output context
    // covers exactly the chapters made so far.
    out->chapters[out->nb_chapters++] = c;
    c->id = in->chapters[i]->id;
    c->time_base = in->chapters[i]->time_base;
    c->start = in->chapters[i]->start;
    c->end = in->chapters[i]->end;
    av_dict_copy(&c->metadata, in->chapters[i]->metadata, 0);
  }
}

// The rewrite of one opened input; `frame_rate` > 0 for a raw stream,
// whose packets get timestamps from their frame numbers.
RewriteReport remux(AVFormatContext* input, AvioInput& io, const ContainerTarget& target,
                    const MetadataChanges& changes, double frame_rate) {
  int track = -1;
  for (unsigned i = 0; i < input->nb_streams && track < 0; ++i) {
    const AVCodecID id = input->streams[i]->codecpar->codec_id;
    if (id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_AV1) track = static_cast<int>(i);
  }
  if (track < 0) throw ParseError("", "no HEVC or AV1 video track");
  AVStream* video_in = input->streams[track];
  const bool hevc = video_in->codecpar->codec_id == AV_CODEC_ID_HEVC;
  // The muxers refuse a video track of no size (FFmpeg's "Invalid
  // argument"): a stream cut before its first whole picture.
  if (video_in->codecpar->width <= 0 || video_in->codecpar->height <= 0)
    throw ParseError("", "the video gives no picture size (its parameter sets or first picture are missing or cut "
                         "short), which a container's track must state");

  AvioOutput avio(target);
  const std::string format = target.format.empty() ? container_format_like(input->iformat->name) : target.format;
  if (format.empty()) throw ParseError("", std::string("cannot write ") + input->iformat->name + " files");
  AVFormatContext* raw_output = nullptr;
  check(avformat_alloc_output_context2(&raw_output, nullptr, format.c_str(), nullptr), "cannot write " + format,
        avio);
  std::unique_ptr<AVFormatContext, OutputFreer> output(raw_output);
  output->pb = avio.context();
  output->flags |= AVFMT_FLAG_CUSTOM_IO;
  av_dict_copy(&output->metadata, input->metadata, 0);
  copy_chapters(input, output.get());
  std::vector<int> mapped(input->nb_streams, -1);
  RewriteReport report;
  // A raw stream's first access unit states the static metadata its track
  // is to describe; the packet is read ahead for it, and rewritten first.
  std::unique_ptr<AVPacket, PacketFreer> ahead;
  TrackDescription description;
  description.hevc_tag = target.hevc_tag;
  // IVF holds one stream and no description of it either.
  description.raw = frame_rate > 0 || std::string(input->iformat->name) == "ivf";
  if (!target.hevc_tag.empty() && !hevc) throw ParseError("", "--tag names an HEVC sample entry; the video is AV1");
  if (!target.hevc_tag.empty() && format != "mp4" && format != "mov")
    throw ParseError("", "--tag names MP4's sample entry; the output is " + format);
  if (description.raw) {
    ahead.reset(av_packet_alloc());
    if (!ahead) throw std::bad_alloc();
    const int status = av_read_frame(input, ahead.get());
    if (status == AVERROR_EOF) {
      ahead.reset();
    } else if (status < 0) {
      throw ParseError("packet 0", "read failed: " + io.reason(status));
    } else {
      const ByteView first(ahead->data, static_cast<size_t>(ahead->size));
      description.stream_static =
          hevc ? hevc_access_unit_static_metadata(first) : av1_temporal_unit_static_metadata(first);
    }
  }
  const AVRational frame_time = frame_rate > 0 ? av_inv_q(av_d2q(frame_rate, 1 << 20)) : AVRational{0, 1};
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* in = input->streams[i];
    const AVMediaType type = in->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE &&
        type != AVMEDIA_TYPE_ATTACHMENT && type != AVMEDIA_TYPE_DATA)
      continue;
    // A track the output format cannot hold is left out, and said so; the
    // video track never is: the file is not written.
    if (static_cast<int>(i) == track &&
        avformat_query_codec(output->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
      throw ParseError("", format + " files cannot hold " + avcodec_get_name(in->codecpar->codec_id) +
                               " video: write it into Matroska (.mkv) or MP4 (.mp4)");
    if (static_cast<int>(i) != track &&
        avformat_query_codec(output->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
      report.left_out_tracks.push_back("track " + std::to_string(i) + " (" +
                                       avcodec_get_name(in->codecpar->codec_id) + ")");
      continue;
    }
    AVStream* out = avformat_new_stream(output.get(), nullptr);
    if (out == nullptr) throw std::bad_alloc();
    check(avcodec_parameters_copy(out->codecpar, in->codecpar), "cannot copy a track's parameters", avio);
    out->codecpar->codec_tag = 0;
    out->time_base = frame_rate > 0 && static_cast<int>(i) == track ? frame_time : in->time_base;
    out->disposition = in->disposition;
    out->avg_frame_rate = in->avg_frame_rate;
    out->sample_aspect_ratio = in->sample_aspect_ratio;
    av_dict_copy(&out->metadata, in->metadata, 0);
    if (static_cast<int>(i) == track) {
      describe_video_track(in, out, format, description, changes, report);
      if (frame_rate > 0) out->avg_frame_rate = av_inv_q(frame_time);
    }
    mapped[i] = out->index;
  }
  AVDictionary* options = nullptr;
  // A pipe cannot take MP4's index at the end: fragments then.
  if (!target.write_at && (format == "mp4" || format == "mov"))
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov", 0);
  const int header = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  check(header, "cannot write the " + format + " header", avio);
  AVStream* video_out = output->streams[mapped[track]];

  PayloadChoice choice(changes, report);
  std::deque<std::unique_ptr<AVPacket, PacketFreer>> held;
  // Raw streams: presentation timestamps from frame numbers, so that the
  // first shown frame is at 0 (as other muxing tools write it, and as
  // other tracks muxed beside it expect); decoding ones from the packet
  // order, as many frames earlier as the stream's sequence parameter set
  // says it reorders (libavformat's video delay), which may be before 0.
  const int64_t reorder = hevc ? std::max(video_in->codecpar->video_delay, 0) : 0;
  int64_t written_units = 0;
  unsigned length_size = 0;  // of HEVC's NAL unit length fields; 0: Annex B packets
  int64_t time = 0;          // the packet's timestamp
  // Each output track's last decoding time: a damaged file's timestamps
  // are said so, where the muxer would only refuse the packet.
  std::vector<int64_t> last_dts(output->nb_streams, AV_NOPTS_VALUE);
  auto write = [&](AVPacket* packet, int stream) {
    packet->stream_index = mapped[stream];
    packet->pos = -1;
    const double unit = av_q2d(output->streams[packet->stream_index]->time_base);
    auto damaged = [&](const std::string& why) {
      return ParseError("", "the timestamps of track " + std::to_string(stream) + " are damaged: " + why);
    };
    int64_t& last = last_dts[static_cast<size_t>(packet->stream_index)];
    if (packet->dts != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE && packet->dts < last)
      throw damaged("a packet is decoded at " + seconds_text(static_cast<double>(packet->dts) * unit) +
                    ", after one decoded at " + seconds_text(static_cast<double>(last) * unit));
    if (packet->dts != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
      throw damaged("a packet is shown at " + seconds_text(static_cast<double>(packet->pts) * unit) +
                    ", before it is decoded at " + seconds_text(static_cast<double>(packet->dts) * unit));
    if (packet->dts != AV_NOPTS_VALUE) last = packet->dts;
    const bool untimed = packet->dts == AV_NOPTS_VALUE;
    const int64_t shown = packet->pts;
    const int status = av_interleaved_write_frame(output.get(), packet);
    // Without a decoding time the muxer derives one (from the showing
    // time, where there is one) and refuses a packet whose derived time
    // runs backwards.
    if (status == AVERROR(EINVAL) && untimed) {
      avio.rethrow();
      if (shown == AV_NOPTS_VALUE)
        throw damaged(last == AV_NOPTS_VALUE ? "its first packet carries no timestamp"
                                             : "a packet after the one decoded at " +
                                                   seconds_text(static_cast<double>(last) * unit) +
                                                   " carries no timestamp");
      throw damaged("a packet shown at " + seconds_text(static_cast<double>(shown) * unit) +
                    " without a decoding time cannot follow the packets decoded before it");
    }
    check(status, "cannot write a packet", avio);
  };
  UnitNumbering numbering([&](UnitLayout& unit, const size_t* number) {
    const std::vector<uint8_t>* payload = choice.choose(number);
    const uint64_t base = unit.position;
    std::unique_ptr<AVPacket, PacketFreer> in = std::move(held.front());
    held.pop_front();
    const auto edits = rebased(hevc ? hevc_unit_edits(unit, payload, changes, length_size)
                                    : av1_unit_edits(unit, payload, changes),
                               base);
    std::unique_ptr<AVPacket, PacketFreer> out(av_packet_alloc());
    if (!out) throw std::bad_alloc();
    if (edits.empty()) {
      av_packet_move_ref(out.get(), in.get());
    } else {
      const std::vector<uint8_t> bytes = apply_edits(ByteView(in->data, static_cast<size_t>(in->size)), edits);
      check(av_new_packet(out.get(), static_cast<int>(bytes.size())), "cannot make a packet", avio);
      std::memcpy(out->data, bytes.data(), bytes.size());
      check(av_packet_copy_props(out.get(), in.get()), "cannot copy a packet's properties", avio);
    }
    if (frame_rate > 0) {
      const int64_t decoded = written_units++;
      out->dts = decoded - reorder;
      out->pts = number != nullptr && hevc ? static_cast<int64_t>(*number) : out->dts;
      if (out->pts < out->dts)
        throw ParseError("", "the stream reorders more than the " + std::to_string(reorder) +
                                 " frames its sequence parameter set states");
      out->duration = 1;
      av_packet_rescale_ts(out.get(), frame_time, video_out->time_base);
    } else {
      av_packet_rescale_ts(out.get(), video_in->time_base, video_out->time_base);
    }
    write(out.get(), track);
  }, changes.payload_for || frame_rate > 0);

  // The packet's first picture is its frame; a raw stream's order comes
  // from its picture order counts, a container's from its timestamps.
  HevcAccessUnits units(true, [&](CodedFrame f) {
    if (!numbering.reading() || numbering.current().picture) return;
    f.position = numbering.current().position;
    if (frame_rate <= 0) f.order = OrderKey{0, time};
    numbering.picture_read(std::move(f));
  });
  if (hevc && video_in->codecpar->extradata != nullptr)
    length_size = read_hvcc(units, video_in->codecpar->extradata, static_cast<size_t>(video_in->codecpar->extradata_size));
  HevcLayoutReader layout(numbering, changes, length_size, report);
  layout.attach(units, true);

  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  if (!packet) throw std::bad_alloc();
  for (uint64_t index = 0;; ++index) {
    int status = 0;
    if (ahead)
      av_packet_move_ref(packet.get(), ahead.get());
    else
      status = av_read_frame(input, packet.get());
    ahead.reset();
    if (status == AVERROR_EOF) break;
    if (status < 0) throw ParseError("packet " + std::to_string(index), "read failed: " + io.reason(status));
    const int stream = packet->stream_index;
    if (stream != track) {
      if (mapped[stream] >= 0) {
        av_packet_rescale_ts(packet.get(), input->streams[stream]->time_base,
                             output->streams[mapped[stream]]->time_base);
        write(packet.get(), stream);
      }
      av_packet_unref(packet.get());
      continue;
    }
    const uint64_t base = index << kPacketShift;
    const int64_t packet_at = packet->pos;
    time = packet->pts != AV_NOPTS_VALUE   ? packet->pts
           : packet->dts != AV_NOPTS_VALUE ? packet->dts
                                           : static_cast<int64_t>(index);
    std::unique_ptr<AVPacket, PacketFreer> kept(av_packet_alloc());
    if (!kept) throw std::bad_alloc();
    av_packet_move_ref(kept.get(), packet.get());
    const uint8_t* data = kept->data;
    const size_t size = static_cast<size_t>(kept->size);
    held.push_back(std::move(kept));
    numbering.begin_unit(base);
    try {
      if (hevc) {
        if (length_size != 0) {
          add_length_prefixed(units, data, size, length_size, base);
        } else {
          for (const NalUnit& nal : split_annexb(ByteView(data, size))) units.add({base + nal.offset, nal.bytes});
        }
        units.end_access_unit();
        if (!numbering.current().picture) {
          CodedFrame none;
          none.position = base;
          none.shown = false;
          numbering.picture_read(std::move(none));
        }
      } else {
        take_av1_packet(numbering, data, size, base, changes, report);
        CodedFrame frame;
        frame.position = base;
        if (frame_rate <= 0) frame.order = OrderKey{0, time};
        numbering.picture_read(std::move(frame));
      }
    } catch (const ParseError& e) {
      throw ParseError("packet " + std::to_string(index) + ": " + file_positions(e.position(), base, packet_at),
                       file_positions(e.message(), base, packet_at));
    }
  }
  numbering.finish();
  check(av_write_trailer(output.get()), "cannot finish the " + format + " file", avio);
  avio_flush(avio.context());
  avio.rethrow();
  report.frames = numbering.frames();
  report.units = numbering.units();
  return report;
}

}  // namespace

std::string container_format_for(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A slash after the last dot means the dot belongs to a directory: "clips.d/film" has no
  // extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  // Upper case is accepted, so "A.MKV" gives matroska. The cast matters because tolower is
  // undefined for negative char values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mkv" || ext == "mka") return "matroska";
  if (ext == "webm") return "webm";
  if (ext == "mp4" || ext == "m4v") return "mp4";
  if (ext == "mov") return "mov";
  return "";
}

std::string container_format_like(const std::string& input_format) {
  // A prefix is enough, because the demuxer's name is a list of formats that starts with the one
  // tested.
  if (input_format.rfind("matroska", 0) == 0) return "matroska";
  if (input_format.rfind("mov", 0) == 0) return "mp4";
  return "";
}

RewriteReport rewrite_container(InputStream& in, const std::string& name, const ContainerTarget& target,
                                const MetadataChanges& changes) {
  AvioInput io(in);
  AVFormatContext* raw = context_reading(io);
  const int status = avformat_open_input(&raw, name.c_str(), nullptr, nullptr);
  // A file cut inside its header ends the demuxer's reads with whatever
  // error it meets there ("End of file", "Input/output error").
  if (status < 0)
    throw ParseError(at_byte(in.position()), "cannot open as a container: " +
                                                 (in.at_end() ? std::string("its header is not whole before the file ends (cut short or damaged)")
                                                              : io.reason(status)));
  std::unique_ptr<AVFormatContext, InputCloser> input(raw);
  // Matroska stores no decoding timestamps: libavformat derives them
  // from the reordering it finds in the first pictures.
  const int info = avformat_find_stream_info(input.get(), nullptr);
  if (info < 0) throw ParseError("", "cannot read the container's tracks: " + io.reason(info));
  return remux(input.get(), io, target, changes, 0);
}

RewriteReport rewrite_raw_into_container(InputStream& in, const std::string& name, const std::string& raw_format,
                                         double frame_rate, const ContainerTarget& target,
                                         const MetadataChanges& changes) {
  AvioInput io(in);
  AVFormatContext* raw = context_reading(io);
  const AVInputFormat* format = av_find_input_format(raw_format.c_str());
  AVDictionary* options = nullptr;
  // Without --fps, a rate no stream has: what comes back unchanged is the
  // demuxer's guess, not the stream's timing information.
  const bool given = frame_rate > 0;
  av_dict_set(&options, "framerate", given ? std::to_string(frame_rate).c_str() : kNoStatedRate, 0);
  const int status = avformat_open_input(&raw, name.c_str(), format, &options);
  av_dict_free(&options);
  if (status < 0) throw ParseError(at_byte(in.position()), "cannot read as " + raw_format + ": " + io.reason(status));
  std::unique_ptr<AVFormatContext, InputCloser> input(raw);
  // A raw stream states its picture size (and its frame rate, if it does)
  // only in its parameter sets, which the muxer needs.
  const int info = avformat_find_stream_info(input.get(), nullptr);
  if (info < 0) throw ParseError("", "cannot read the stream's parameters: " + io.reason(info));
  if (!given) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
      const AVRational rate = input->streams[i]->avg_frame_rate;
      if (input->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || rate.num <= 0 || rate.den <= 0) continue;
      if (av_cmp_q(rate, kNoStatedRateValue) != 0) frame_rate = av_q2d(rate);
    }
    if (frame_rate <= 0)
      throw ParseError("", "the stream's timing information gives no frame rate: give --fps to write a container");
  }
  return remux(input.get(), io, target, changes, frame_rate);
}

}  // namespace velmora_media
