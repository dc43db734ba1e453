// An input read front to back through a bounded buffer: a regular file, a
// pipe, a device, standard input ("-"), or bytes in memory. Nothing is
// mapped, so a file cut short while it is read ends the stream early
// instead of killing the tool, and memory stays flat however long the
// input is.
#ifndef VELMORA_TOOLS_MEDIA_INPUT_STREAM_H
#define VELMORA_TOOLS_MEDIA_INPUT_STREAM_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

// "-" names standard input wherever the tool reads a file.
constexpr const char* kStandardInputName = "-";

class InputStream {
 public:
  // Opens `path` ("-": standard input). Throws std::runtime_error with the
  // system's reason when it cannot be opened, or is a directory.
  explicit InputStream(const std::string& path);
  // Reads `bytes` (a test's, a payload's).
  explicit InputStream(ByteView bytes);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // A regular file (which can be seeked in and has a size).
  bool regular() const { return regular_; }
  // The size of a regular file or of bytes in memory; 0 when unknown.
  uint64_t size() const { return size_; }
  // Bytes consumed so far.
  uint64_t position() const { return position_; }

  // The next bytes, at most `n`, without consuming them. Throws
  // std::runtime_error on a read error.
  ByteView peek(size_t n);
  // Up to `n` bytes into `out`; fewer only at the end. Throws
  // std::runtime_error on a read error.
  size_t read(uint8_t* out, size_t n);
  // True once every byte has been consumed (reads past the end, if needed,
  // to tell).
  bool at_end() { return peek(1).size == 0; }
  // Skips up to `n` bytes; returns how many there were.
  uint64_t skip(uint64_t n);
  // The rest of the input; throws ParseError (naming `what` and the limit)
  // when it holds more than `limit` bytes.
  std::vector<uint8_t> read_rest(size_t limit, const std::string& what);

  // Moves to `offset` in a regular file; false elsewhere.
  bool seek(uint64_t offset);

  // Called with the position now and then while the input is read (for a
  // progress line).
  void on_progress(std::function<void(uint64_t position, uint64_t size)> report) { report_ = std::move(report); }

  // Hears every byte as it is consumed (read or skipped), in order: a
  // copy of the input that cannot be read a second time (a pipe). Skips
  // then read what they pass over.
  void on_consumed(std::function<void(const uint8_t* bytes, size_t count)> tap) { tap_ = std::move(tap); }

 private:
  size_t fill(size_t wanted);  // reads until `wanted` bytes are buffered or the end

  int fd_ = -1;
  bool owned_ = false;
  bool regular_ = false;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  // Buffered bytes not consumed yet: buffer_[begin_, end_).
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;
  ByteView memory_;
  bool in_memory_ = false;
  bool at_end_ = false;
  uint64_t reported_ = 0;
  std::function<void(uint64_t, uint64_t)> report_;
  std::function<void(const uint8_t*, size_t)> tap_;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_INPUT_STREAM_H
