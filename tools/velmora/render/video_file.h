// Rendered frames as a video file (Matroska or MP4) through libavcodec,
// tagged with its primaries, transfer and matrix.
#ifndef VELMORA_TOOLS_RENDER_VIDEO_FILE_H
#define VELMORA_TOOLS_RENDER_VIDEO_FILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "render/display_encoding.h"

namespace velmora_cli {

// What else a video file may be asked for.
struct VideoFileOptions {
  // Lossless coding (x265 lossless, x264 at QP 0): the file decodes to the
  // frames given, whatever came before them, so that segments rendered
  // apart join into what one run writes.
  bool lossless = false;
  // A tag of the container (Matroska), empty for none.
  std::string tag_key, tag_value;
};

// Writes to a temporary file beside `path`, renamed to it by finish(); a
// writer destroyed unfinished removes its temporary file.
class VideoFile {
 public:
  // `path` ends in .mkv or .mp4. Takes HEVC (libx265) or H.264 (libx264) in
  // 10 bits where libavcodec has them, else the container's own codec in 8
  // bits. The encoder uses `threads` threads (1 or more). Throws
  // CommandError.
  VideoFile(const std::string& path, int width, int height, int rate_numerator, int rate_denominator,
            Encoding encoding, unsigned threads = 1, const VideoFileOptions& options = {});
  ~VideoFile();
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // One frame of 16-bit R G B codes (Display P3, the file's transfer).
  void add(const uint16_t* codes);
  void finish();

  // "HEVC (libx265), 10-bit", for messages.
  const std::string& description() const { return description_; }

 private:
  // The constructor's work once the temporary file exists; `container` is
  // the AVOutputFormat.
  void open(const std::string& path, int width, int height, int rate_numerator, int rate_denominator,
            Encoding encoding, unsigned threads, const void* container, const VideoFileOptions& options);
  struct State;
  // Writes the packets the encoder has ready.
  void drain();

  std::unique_ptr<State> state_;
  std::string path_, temporary_, description_;
  int width_, height_;
  int64_t next_pts_ = 0;
  bool finished_ = false;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_VIDEO_FILE_H
