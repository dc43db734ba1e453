// A whole file's bytes, mapped read-only (or read, where mapping fails).
#ifndef VELMORA_TOOLS_MEDIA_MAPPED_FILE_H
#define VELMORA_TOOLS_MEDIA_MAPPED_FILE_H

#include <string>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

class MappedFile {
 public:
  // Throws std::runtime_error with the system's reason when the file
  // cannot be opened or read.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  ByteView bytes() const { return view_; }

 private:
  void* map_ = nullptr;
  size_t map_size_ = 0;
  std::vector<uint8_t> copy_;
  ByteView view_;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_MAPPED_FILE_H
