/*
 * Makes a file's content available as one contiguous view. The constructor tries to map a
 * non-empty regular file and otherwise reads everything into `copy_`. The view points into
 * whichever of the two holds the bytes, so it must not be used after the object is gone.
 */
#include "media/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora_media {

MappedFile::MappedFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    close(fd);
    throw std::runtime_error(std::strerror(error));
  }
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    void* map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      map_ = map;
      map_size_ = static_cast<size_t>(info.st_size);
      view_ = ByteView(static_cast<const uint8_t*>(map), map_size_);
      // A mapping outlives its descriptor, so only the mapping is left for the destructor to
      // release.
      close(fd);
      return;
    }
  }
  // Pipes, empty files and files that cannot be mapped are read.
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      throw std::runtime_error(std::strerror(error));
    }
    copy_.insert(copy_.end(), chunk, chunk + got);
  }
  close(fd);
  // Set only once `copy_` is complete, since growing the vector can move its bytes.
  view_ = ByteView(copy_);
}

MappedFile::~MappedFile() {
  if (map_ != nullptr) munmap(map_, map_size_);
}

}  // namespace velmora_media
