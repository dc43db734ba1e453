/*
 * Presents a file, pipe or block of memory as one forward run of bytes. Bytes from a descriptor
 * pass through `buffer_`, where peek() leaves them and read() and skip() consume them; bytes in
 * memory bypass it. `position_` counts what was consumed, so the descriptor stands ahead of it by
 * whatever is still buffered. Code that moves the descriptor must first use up or discard those
 * bytes.
 */
#include "media/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "media/parse_error.h"
#include "support/interruption.h"

namespace velmora_media {

namespace {

// Both the smallest buffer size and the request size from which read() bypasses an empty buffer.
constexpr size_t kReadBytes = size_t{1} << 20;
// How often the progress callback hears of the position.
constexpr uint64_t kProgressStep = uint64_t{16} << 20;

std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

InputStream::InputStream(const std::string& path) {
  if (path == kStandardInputName) {
    fd_ = STDIN_FILENO;
  } else {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::strerror(errno));
    owned_ = true;
  }
  struct stat info {};
  if (fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
    // Taken before close(), which may change errno. The destructor does not run when a constructor
    // throws, so the descriptor is closed here.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    if (owned_) close(fd_);
    throw std::runtime_error(std::strerror(error));
  }
  regular_ = S_ISREG(info.st_mode);
  if (regular_) {
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    size_ = static_cast<uint64_t>(info.st_size);
    // Standard input may be a file opened at an offset.
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at > 0) position_ = static_cast<uint64_t>(at);
  }
}

InputStream::InputStream(ByteView bytes) : size_(bytes.size), memory_(bytes), in_memory_(true) {}

InputStream::~InputStream() {
  if (owned_) close(fd_);
}

size_t InputStream::fill(size_t wanted) {
  if (in_memory_) return static_cast<size_t>(std::min<uint64_t>(wanted, memory_.size - position_));
  if (end_ - begin_ >= wanted || at_end_) return std::min(end_ - begin_, wanted);
  // Slides the unread bytes to the front so that `wanted` bytes can lie in one piece. This, or the
  // resize below, invalidates a view returned by an earlier peek().
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() < std::max(wanted, kReadBytes)) buffer_.resize(std::max(wanted, kReadBytes));
  while (end_ < wanted && !at_end_) {
    const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0) {
      if (errno == EINTR) {
        velmora_cli::InterruptionWatch::check();  // a signal asking to stop
        continue;
      }
      throw std::runtime_error(std::strerror(errno));
    }
    // Remembered, so that a pipe or terminal is not asked again after it has reported its end.
    if (got == 0) at_end_ = true;
    end_ += static_cast<size_t>(got);
  }
  return std::min(end_, wanted);
}

ByteView InputStream::peek(size_t n) {
  const size_t have = fill(n);
  if (in_memory_) return memory_.sub(static_cast<size_t>(position_), have);
  return ByteView(buffer_.data() + begin_, have);
}

size_t InputStream::read(uint8_t* out, size_t n) {
  size_t done = 0;
  if (in_memory_) {
    done = static_cast<size_t>(std::min<uint64_t>(n, memory_.size - position_));
    if (done > 0) std::memcpy(out, memory_.data + position_, done);
    position_ += done;
    if (tap_ && done > 0) tap_(out, done);
    return done;
  }
  while (done < n) {
    if (begin_ == end_) {
      if (at_end_) break;
      // Large reads go straight to the caller.
      if (n - done >= kReadBytes) {
        // Reached only with an empty buffer, so no earlier bytes are overtaken.
        const ssize_t got = ::read(fd_, out + done, n - done);
        if (got < 0) {
          if (errno == EINTR) {
            velmora_cli::InterruptionWatch::check();  // a signal asking to stop
            continue;
          }
          throw std::runtime_error(std::strerror(errno));
        }
        if (got == 0) at_end_ = true;
        done += static_cast<size_t>(got);
        continue;
      }
      fill(std::min(n - done, kReadBytes));
      if (begin_ == end_) break;
    }
    const size_t take = std::min(n - done, end_ - begin_);
    std::memcpy(out + done, buffer_.data() + begin_, take);
    begin_ += take;
    done += take;
  }
  position_ += done;
  if (tap_ && done > 0) tap_(out, done);
  // With reads of 1 MiB from the start, the first report comes after the sixteenth.
  if (report_ && position_ - reported_ >= kProgressStep) {
    reported_ = position_;
    report_(position_, size_);
  }
  return done;
}

uint64_t InputStream::skip(uint64_t n) {
  uint64_t done = 0;
  uint8_t chunk[65536];
  if (in_memory_) {
    done = std::min<uint64_t>(n, memory_.size - position_);
    if (tap_ && done > 0) tap_(memory_.data + position_, static_cast<size_t>(done));
    position_ += done;
    return done;
  }
  // Buffered bytes go first: once they are used up, the descriptor's offset equals `position_`,
  // which the jump below relies on.
  const uint64_t buffered = std::min<uint64_t>(n, end_ - begin_);
  if (tap_ && buffered > 0) tap_(buffer_.data() + begin_, static_cast<size_t>(buffered));
  begin_ += static_cast<size_t>(buffered);
  position_ += buffered;
  done = buffered;
  if (done < n && regular_ && !at_end_ && !tap_) {
    // A regular file: no need to read what is skipped, only to know it is there.
    const uint64_t left = size_ > position_ ? size_ - position_ : 0;
    // At position 100 of a 1000-byte file, skipping 5000 jumps 900. The loop below then tries to
    // read the rest, which finds bytes only if the file has grown.
    const uint64_t jump = std::min(n - done, left);
    if (jump > 0 && lseek(fd_, static_cast<off_t>(position_ + jump), SEEK_SET) >= 0) {
      position_ += jump;
      done += jump;
    }
  }
  while (done < n) {
    const size_t got = read(chunk, static_cast<size_t>(std::min<uint64_t>(sizeof chunk, n - done)));
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::vector<uint8_t> InputStream::read_rest(size_t limit, const std::string& what) {
  std::vector<uint8_t> bytes;
  if (regular_ || in_memory_) {
    // A known size is refused before anything is read. The check in the loop covers pipes and
    // files that grow meanwhile.
    if (size_ > position_ && size_ - position_ > limit)
      throw ParseError("", what + " of " + std::to_string(size_ - position_) + " bytes: more than the " +
                               mebibytes(limit) + " read as " + what);
    bytes.reserve(static_cast<size_t>(size_ > position_ ? size_ - position_ : 0));
  }
  uint8_t chunk[65536];
  for (;;) {
    const size_t got = read(chunk, sizeof chunk);
    if (got == 0) break;
    // Tested before appending, so `bytes` never exceeds the limit; exactly `limit` bytes are
    // accepted.
    if (bytes.size() + got > limit)
      throw ParseError(at_byte(limit), "more than the " + mebibytes(limit) + " read as " + what + "; stopped here");
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

bool InputStream::seek(uint64_t offset) {
  if (in_memory_) {
    // The end itself is allowed, but nothing beyond it, which keeps `memory_.size - position_`
    // from wrapping below zero elsewhere.
    if (offset > memory_.size) return false;
    position_ = offset;
    return true;
  }
  if (!regular_ || lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
  // The buffered bytes belong to the old position. Clearing the end flag as well lets a stream
  // that was read to its end be read again.
  begin_ = end_ = 0;
  at_end_ = false;
  position_ = offset;
  return true;
}

}  // namespace velmora_media
