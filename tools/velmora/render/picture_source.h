// The pictures of an HEVC or AV1 input, decoded with libavcodec, as HDR10+
// carries them: 10-bit 4:2:0, PQ, BT.2020 primaries and matrix.
#ifndef VELMORA_TOOLS_RENDER_PICTURE_SOURCE_H
#define VELMORA_TOOLS_RENDER_PICTURE_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <optional>

#include "media/hdr10_static.h"

namespace velmora_cli {

// One decoded picture: 10-bit samples, chroma upsampled to every pixel.
struct Picture {
  int width = 0;
  int height = 0;
  bool full_range = false;  // else limited (64..940 luma, 64..960 chroma)
  std::vector<uint16_t> luma;    // width x height
  std::vector<uint16_t> cb, cr;  // width x height
};

// A decoded picture as the decoder gave it, its chroma not yet upsampled:
// a reference to the decoder's frame, which lasts while this does.
class DecodedPicture {
 public:
  DecodedPicture();
  ~DecodedPicture();
  DecodedPicture(const DecodedPicture&) = delete;
  DecodedPicture& operator=(const DecodedPicture&) = delete;

 private:
  friend class PictureSource;
  friend class ChromaUpsampler;
  void* frame_;  // AVFrame
};

// A decoded picture's chroma upsampled to every pixel by libswscale
// (bilinear, at the chroma siting the stream states, else left as HEVC and
// AV1 take it), and its samples copied into a Picture. One upsampler
// serves one thread at a time; several can work on different pictures.
class ChromaUpsampler {
 public:
  ChromaUpsampler();
  ~ChromaUpsampler();
  ChromaUpsampler(const ChromaUpsampler&) = delete;
  ChromaUpsampler& operator=(const ChromaUpsampler&) = delete;
  // Throws CommandError naming `name` when libswscale or memory fails.
  void picture_of(const DecodedPicture& decoded, Picture* picture, const std::string& name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Decodes the input's video track picture by picture, in presentation
// order, its 4:2:0 chroma upsampled to every pixel by libswscale
// (bilinear, at the chroma siting the stream states, else left as HEVC and
// AV1 take it). Throws CommandError for an input without pictures, or with
// pictures other than 10-bit 4:2:0 PQ BT.2020. A transfer, primaries or
// matrix the stream leaves unspecified is taken as PQ BT.2020, which its
// HDR10+ metadata implies; a stated other one is refused.
class PictureSource {
 public:
  // `threads`: the decoder's threads (0: libavcodec decides).
  PictureSource(const std::string& path, int threads);
  ~PictureSource();
  PictureSource(const PictureSource&) = delete;
  PictureSource& operator=(const PictureSource&) = delete;

  // The next picture into `picture`; false at the end of the input.
  bool next(Picture* picture);
  // The next picture, checked but with its chroma left to an upsampler
  // (on another thread, while this one decodes on); false at the end.
  bool next_decoded(DecodedPicture* decoded);

  // Goes to the random-access point at or before presentation time `time`
  // (the track's time base), from where next_decoded() decodes on; false
  // when the input cannot seek, which leaves it where it was.
  bool seek(int64_t time);
  // The presentation time of a picture next_decoded() gave, or INT64_MIN.
  static int64_t time_of(const DecodedPicture& decoded);

  // What the first picture left unspecified and was taken as HDR10's
  // ("transfer", "primaries", "matrix", joined by ", "), or empty.
  const std::string& assumed() const { return assumed_; }
  const std::string& name() const { return name_; }

  // HDR10's static metadata as the first picture's SEI (or OBU) states it;
  // nullopt when it states none.
  const std::optional<velmora_media::MasteringDisplay>& mastering_display() const { return mastering_display_; }
  const std::optional<velmora_media::ContentLight>& content_light() const { return content_light_; }

  // The track's frame rate as a fraction (24/1 when the input names none).
  int rate_numerator() const { return rate_num_; }
  int rate_denominator() const { return rate_den_; }

 private:
  struct State;
  bool receive(DecodedPicture* decoded);
  void check_format(const void* frame);
  void read_static_metadata(const void* frame);

  std::unique_ptr<State> state_;
  ChromaUpsampler upsampler_;
  std::string name_;
  int rate_num_ = 24, rate_den_ = 1;
  bool checked_ = false;
  std::string assumed_;
  std::optional<velmora_media::MasteringDisplay> mastering_display_;
  std::optional<velmora_media::ContentLight> content_light_;
  bool draining_ = false;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_PICTURE_SOURCE_H
