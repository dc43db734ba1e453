/*
 * Finds HDR10 static metadata in one unit of a raw stream and fills in the output video track. The
 * two scanning functions keep the first mastering display and the first content light level they
 * can read, and the caller passes such a result on in TrackDescription. describe_video_track then
 * settles each kind separately: the value in `changes` wins, then the input track's own, then the
 * stream's. Pixel aspect, codec tag and disposition follow.
 */
#include "media/track_description.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "media/annexb.h"
#include "media/av1_obu.h"
#include "media/hevc_nal.h"
#include "media/hevc_sei.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

void add_mastering_display(AVStream* out, const MasteringDisplay& m) {
  // The stream owns this buffer and frees it. FFmpeg does not clear it, hence the assignment of an
  // empty struct before the fields are set.
  auto* md = reinterpret_cast<AVMasteringDisplayMetadata*>(
      av_stream_new_side_data(out, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)));
  if (md == nullptr) throw std::bad_alloc();
  *md = AVMasteringDisplayMetadata{};
  // The codes become fractions without rounding: a red_x of 34000 is 34000/50000 = 0.68, and a
  // max_luminance of 10000000 is 1000 cd/m2.
  const int chroma = 50000, luma = 10000;
  // FFmpeg indexes the primaries red, green, blue, and x before y within each.
  md->display_primaries[0][0] = {m.red_x, chroma};
  md->display_primaries[0][1] = {m.red_y, chroma};
  md->display_primaries[1][0] = {m.green_x, chroma};
  md->display_primaries[1][1] = {m.green_y, chroma};
  md->display_primaries[2][0] = {m.blue_x, chroma};
  md->display_primaries[2][1] = {m.blue_y, chroma};
  md->white_point[0] = {m.white_x, chroma};
  md->white_point[1] = {m.white_y, chroma};
  // AVRational holds int, so a 32-bit code above INT32_MAX is capped rather than turned negative.
  md->max_luminance = {static_cast<int>(std::min<uint32_t>(m.max_luminance, INT32_MAX)), luma};
  md->min_luminance = {static_cast<int>(std::min<uint32_t>(m.min_luminance, INT32_MAX)), luma};
  // Readers of this struct go by these two flags; with a flag at 0 they take the values as absent.
  md->has_primaries = md->has_luminance = 1;
}

void add_content_light(AVStream* out, const ContentLight& c) {
  auto* cll = reinterpret_cast<AVContentLightMetadata*>(
      av_stream_new_side_data(out, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata)));
  if (cll == nullptr) throw std::bad_alloc();
  cll->MaxCLL = c.max_cll;
  cll->MaxFALL = c.max_fall;
}

bool is_mp4(const std::string& format) { return format == "mp4" || format == "mov"; }

}  // namespace

StaticMetadata hevc_access_unit_static_metadata(ByteView access_unit) {
  StaticMetadata found;
  // Outside the loop, so that its storage is reused from unit to unit and outlasts the messages
  // parsed from it.
  std::vector<uint8_t> scratch;
  for (const NalUnit& nal : split_annexb(access_unit)) {
    HevcNalHeader h;
    // Only the base layer's prefix SEI units are looked at. The two bytes dropped below are the
    // NAL unit header.
    if (!parse_hevc_nal_header(nal.bytes, &h) || h.layer_id != 0 || h.type != hevc_nal_type::kPrefixSei) continue;
    // The try is inside the loop, so a damaged unit costs only its own remaining messages: a kind
    // it failed to give stays empty and a later unit can still fill it.
    try {
      for (const SeiMessage& m : parse_sei_messages(unescape(nal.bytes.from(2), scratch))) {
        if (m.payload_type == kSeiMasteringDisplayColourVolume && !found.mastering_display)
          found.mastering_display = read_hevc_mastering_display(m.payload);
        if (m.payload_type == kSeiContentLightLevelInfo && !found.content_light)
          found.content_light = read_hevc_content_light(m.payload);
      }
    } catch (const ParseError&) {
      // A damaged unit is the rewrite's to report, where it comes.
    }
  }
  return found;
}

StaticMetadata av1_temporal_unit_static_metadata(ByteView temporal_unit) {
  StaticMetadata found;
  // Here the try surrounds the whole scan, so the first damaged OBU ends it, and what was found
  // before is still returned.
  try {
    for (const Obu& obu : split_obus(temporal_unit)) {
      size_t at = 0;
      uint64_t type = 0;
      // A metadata OBU's payload opens with its type as a leb128 number. read_leb128 moves `at`
      // past it, so a type below 128 in its shortest form leaves `at` at 1, where the metadata
      // itself begins.
      if (obu.type != av1_obu_type::kMetadata || !read_leb128(obu.payload, &at, &type)) continue;
      if (type == av1_metadata_type::kHdrMdcv && !found.mastering_display)
        found.mastering_display = read_av1_mastering_display(obu.payload.from(at));
      if (type == av1_metadata_type::kHdrCll && !found.content_light)
        found.content_light = read_av1_content_light(obu.payload.from(at));
    }
  } catch (const ParseError&) {
    // As above.
  }
  return found;
}

void describe_video_track(const AVStream* in, AVStream* out, const std::string& format,
                          const TrackDescription& description, const MetadataChanges& changes, RewriteReport& report) {
  bool track_mastering = false, track_light = false;
  for (int i = 0; i < in->nb_side_data; ++i) {
    const AVPacketSideData& sd = in->side_data[i];
    const bool mastering = sd.type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA;
    const bool light = sd.type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL;
    // Combined with the old value, so a flag already set in the report stays set. What the raw
    // stream states is not noted here.
    report.mastering_display = report.mastering_display || mastering;
    report.content_light = report.content_light || light;
    track_mastering = track_mastering || mastering;
    track_light = track_light || light;
    // Side data about to be replaced is not copied, but it has been noted above as present in the
    // input. Other types of side data are copied unchanged.
    if ((mastering && changes.mastering_display) || (light && changes.content_light)) continue;
    uint8_t* copy = av_stream_new_side_data(out, sd.type, sd.size);
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, sd.data, sd.size);
  }
  // The stream's value fills in only when the track has none, so a track's own statement, already
  // copied above, is not overwritten.
  if (changes.mastering_display)
    add_mastering_display(out, *changes.mastering_display);
  else if (!track_mastering && description.stream_static.mastering_display)
    add_mastering_display(out, *description.stream_static.mastering_display);
  if (changes.content_light)
    add_content_light(out, *changes.content_light);
  else if (!track_light && description.stream_static.content_light)
    add_content_light(out, *description.stream_static.content_light);

  // The container's pixel aspect (MP4's pasp, Matroska's display size)
  // over the stream's VUI, in both places the muxers read it from.
  const AVRational aspect = in->sample_aspect_ratio.num > 0 ? in->sample_aspect_ratio : in->codecpar->sample_aspect_ratio;
  // FFmpeg writes an unknown aspect as 0/1, which fails this test and leaves the output's values
  // alone.
  if (aspect.num > 0 && aspect.den > 0) out->sample_aspect_ratio = out->codecpar->sample_aspect_ratio = aspect;

  // Zero lets the muxer pick its own tag; one brought over from another container may be refused.
  out->codecpar->codec_tag = 0;
  if (is_mp4(format) && in->codecpar->codec_id == AV_CODEC_ID_HEVC) {
    const uint32_t hvc1 = MKTAG('h', 'v', 'c', '1'), hev1 = MKTAG('h', 'e', 'v', '1');
    // Read from `in`, since the output's tag has just been cleared. With hevc_tag empty, an MP4
    // input tagged hev1 stays hev1, while a Matroska input with tag 0 becomes hvc1.
    const uint32_t own = in->codecpar->codec_tag;
    out->codecpar->codec_tag = description.hevc_tag == "hev1"   ? hev1
                               : description.hevc_tag == "hvc1" ? hvc1
                               : own == hev1                    ? hev1
                                                                : hvc1;
  }
  // Assigned first, so that the default flag for a raw stream is added to the input's flags and
  // not lost.
  out->disposition = in->disposition;
  if (description.raw) out->disposition |= AV_DISPOSITION_DEFAULT;
}

}  // namespace velmora_media
