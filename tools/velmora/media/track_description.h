// The rewritten video track's description: the sample entry's tag and the
// pixel aspect MP4 keeps, the default flag, and the HDR10 static metadata
// that Matroska's Colour element and MP4's mdcv and clli boxes hold.
#ifndef VELMORA_TOOLS_MEDIA_TRACK_DESCRIPTION_H
#define VELMORA_TOOLS_MEDIA_TRACK_DESCRIPTION_H

extern "C" {
#include <libavformat/avformat.h>
}

#include <optional>
#include <string>

#include "media/byte_view.h"
#include "media/hdr10_static.h"
#include "media/metadata_changes.h"

namespace velmora_media {

// HDR10's static metadata as a track states it, or as a raw stream's
// first access unit does.
struct StaticMetadata {
  std::optional<MasteringDisplay> mastering_display;
  std::optional<ContentLight> content_light;
};

// The mastering display and content light level SEI messages of an Annex
// B access unit, or metadata OBUs of an AV1 temporal unit (the first of a
// raw stream, which the track describes).
StaticMetadata hevc_access_unit_static_metadata(ByteView access_unit);
StaticMetadata av1_temporal_unit_static_metadata(ByteView temporal_unit);

// What the video track `out` (a copy of `in`'s parameters) is given.
struct TrackDescription {
  // "hvc1" or "hev1" for HEVC in MP4; empty: the input's MP4 tag, else
  // hvc1, whose sample entry holds the parameter sets.
  std::string hevc_tag;
  // A raw stream has no track of its own: its one video track is the
  // default, and its static metadata is the stream's.
  bool raw = false;
  StaticMetadata stream_static;
};

// Describes `out` for the muxer `format` ("matroska", "mp4", ...): the
// track's own side data (changes' static metadata in place of its own),
// tag, aspect and disposition. Notes in `report` what the input states.
void describe_video_track(const AVStream* in, AVStream* out, const std::string& format,
                          const TrackDescription& description, const MetadataChanges& changes, RewriteReport& report);

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_TRACK_DESCRIPTION_H
