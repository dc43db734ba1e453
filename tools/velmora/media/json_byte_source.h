// The bytes of a JSON text handed to the JSON parser from an InputStream
// read in bounded chunks, with what an error message needs: the line and
// column of a recent byte, and a bound on how much the parser may take
// without finishing a token (it keeps a whole string or number in memory
// before it hands it on).
//
// It is a stream buffer, so that the parser takes each byte with the
// stream buffer's inline step; lines are counted a chunk at a time, and
// only when a message asks, and the bound is kept by where the readable
// part of the buffer ends.
#ifndef VELMORA_TOOLS_MEDIA_JSON_BYTE_SOURCE_H
#define VELMORA_TOOLS_MEDIA_JSON_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

#include "media/input_stream.h"

namespace velmora_media {

class JsonByteSource : public std::streambuf {
 public:
  // Reads `in` `chunk` bytes at a time (at least 1); fails once the parser
  // asks for more than `run_limit` bytes without a call to mark().
  JsonByteSource(InputStream& in, size_t chunk, uint64_t run_limit);

  // Bytes handed to the parser so far.
  uint64_t offset() const { return window_offset_ + static_cast<uint64_t>(gptr() - eback()); }
  // The parser finished a token: the run starts again.
  void mark() { mark_ = offset(); }

  // "line L, column C" (1-based, as editors count) of the byte at `offset`,
  // which lies at most a few bytes back from offset(), or inside the
  // token (without line breaks) that ends there.
  std::string line_column(uint64_t offset) const;

 protected:
  int_type underflow() override;

 private:
  // Where the readable part of the buffer ends: at the end of the bytes
  // read, or before the byte that would make the run too long.
  char* readable_end();
  [[noreturn]] void run_too_long() const;

  // Bytes of the window kept before the next chunk, for messages about
  // the last bytes read.
  static constexpr size_t kHistory = 8;

  InputStream& in_;
  size_t chunk_;
  std::vector<char> buffer_;  // the window: history, then the last chunk
  size_t filled_ = 0;         // bytes of the window read
  uint64_t window_offset_ = 0;  // input offset of the window's first byte
  // Line breaks before the window: how many, and where the last one is.
  uint64_t lines_before_ = 0;
  bool newline_before_ = false;
  uint64_t last_newline_before_ = 0;
  uint64_t run_limit_ = 0, mark_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_JSON_BYTE_SOURCE_H
