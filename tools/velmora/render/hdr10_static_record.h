// Plain HDR10 (static metadata, no HDR10+) shown as a display shows it: by
// one record for every frame made from the mastering display and the
// content light level, MaxCLL as the scene peak and MaxFALL as the
// average. A stream that states neither takes kDefaultPeakCdM2 and
// kDefaultAverageCdM2, as HDR10 is mastered most often.
#ifndef VELMORA_TOOLS_RENDER_HDR10_STATIC_RECORD_H
#define VELMORA_TOOLS_RENDER_HDR10_STATIC_RECORD_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/decoded_frames.h"
#include "media/presentation_window.h"
#include "support/command.h"
#include "velmora/parsed_metadata.h"

namespace velmora_cli {

constexpr double kDefaultPeakCdM2 = 1000;
constexpr double kDefaultAverageCdM2 = 100;

// What the stream states (0 where it states nothing), in cd/m2: from the
// container's track or the first picture's SEI or metadata OBUs.
struct StaticLight {
  double mastering_peak = 0;
  unsigned max_cll = 0, max_fall = 0;
};
StaticLight read_static_light(const std::string& path);

// The record: maxSCL of each component the scene peak (MaxCLL, else the
// mastering display's peak, else the default), the average MaxFALL (else
// the default, at most the peak), no distribution (the scene peak then is
// maxSCL), no curve (profile A).
HDR10PlusParsedMetaData static_record(const StaticLight& light);

// Where `path` is a video without any HDR10+ payload: the record's T.35
// payload, said once on `io.err` (with where it came from and a word on
// `generate`); otherwise nothing.
std::optional<std::vector<uint8_t>> static_payload_for(const std::string& path, velmora_media::InputKind kind, Io& io);

// picture_metadata(), where the video carries no HDR10+ every frame given
// the static record.
// `decode_order` as picture_metadata() takes it.
DecodedInput display_metadata(const std::string& path, Io& io, std::optional<bool> decode_order = std::nullopt);

// Hands frames on to `inner`; where the input is a video without any
// HDR10+ (found at the first frame without a payload), each frame carries
// the static record.
class StaticRecordSink : public velmora_media::FrameSink {
 public:
  StaticRecordSink(velmora_media::FrameSink& inner, std::string path, velmora_media::InputKind kind, Io& io)
      : inner_(inner), path_(std::move(path)), kind_(kind), io_(io) {}
  void frame(const velmora_media::StreamFrame& f) override;
  void hidden(const velmora_media::StreamFrame& f) override { inner_.hidden(f); }
  void unshown_payload(const velmora_media::StreamPayload& p) override { inner_.unshown_payload(p); }

 private:
  velmora_media::FrameSink& inner_;
  std::string path_;
  velmora_media::InputKind kind_;
  Io& io_;
  bool decided_ = false;
  std::shared_ptr<velmora_media::StreamPayload> payload_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_HDR10_STATIC_RECORD_H
