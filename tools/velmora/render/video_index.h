// The presentation times of a video track's frames, read from its packets
// without decoding: how many frames a film has, and where a job that
// measures or renders part of it seeks to.
#ifndef VELMORA_TOOLS_RENDER_VIDEO_INDEX_H
#define VELMORA_TOOLS_RENDER_VIDEO_INDEX_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora_cli {

struct VideoIndex {
  // Each frame's presentation time in the track's time base, rising
  // (presentation order); eight bytes a frame.
  std::vector<int64_t> times;
  // Every packet has its own time: a seek can place the frames it
  // decodes. Raw Annex B and OBU streams have none.
  bool placeable = false;

  size_t frames() const { return times.size(); }
  // The frame shown at `time`, or SIZE_MAX for none.
  size_t frame_at(int64_t time) const;
};

// Reads the first HEVC or AV1 track's packets of `path`. Throws
// CommandError when it cannot be read.
VideoIndex index_video(const std::string& path);

class PictureSource;
class DecodedPicture;
class ChromaUpsampler;
struct Picture;

// The pictures of frames `first` to `last` of `source`, each with its
// number: from the random-access point before `first` where `index` can
// place the frames a seek decodes, else decoded from the input's start.
class FramesOfRange {
 public:
  // `index` may be null (no seek) and must outlive this.
  FramesOfRange(PictureSource& source, const VideoIndex* index, size_t first, size_t last);
  ~FramesOfRange();
  // The next picture of the range; false past its end or the input's.
  bool next(DecodedPicture* decoded, size_t* frame);
  // The same, its chroma upsampled.
  bool next(Picture* picture, size_t* frame);
  // Pictures decoded so far, those before `first` included.
  size_t decoded() const { return decoded_; }

 private:
  PictureSource& source_;
  const VideoIndex* index_;
  std::unique_ptr<DecodedPicture> decoded_picture_;
  std::unique_ptr<ChromaUpsampler> upsampler_;
  size_t first_, last_;
  bool placed_ = false;
  size_t next_frame_ = 0, decoded_ = 0;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_VIDEO_INDEX_H
