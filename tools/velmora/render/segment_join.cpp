#include "render/segment_join.h"

namespace velmora_cli {

bool is_video_segment(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".mkv") == 0;
}

int join_segments(const std::vector<std::string>&, const std::string&, Io&) {
  throw CommandError("joining video segments is not built yet");
}

}  // namespace velmora_cli
