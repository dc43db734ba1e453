/*
 * Packs a payload into the record a display host passes, and asks the library for its verdict with
 * standard output silenced during the call.
 */
#include "host/host_block.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "velmora/velmora.h"

namespace velmora_cli {

namespace {

// Sends standard output to /dev/null for its lifetime.
class QuietStdout {
 public:
  QuietStdout() {
    // Text already buffered must go out before descriptor 1 is redirected, or it would end up in
    // /dev/null.
    std::cout.flush();
    std::fflush(stdout);
    saved_ = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, 1);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStdout() {
    // Pushes what the library left in the stdio buffer into /dev/null before the real output
    // returns.
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

FrameColorMetadata host_frame_metadata(const std::vector<uint8_t>& payload) {
  FrameColorMetadata meta;
  std::memset(&meta, 0, sizeof meta);
  // Longer payloads are cut here, which keeps the copy inside the block.
  const size_t n = payload.size() < kHostPayloadCapacity ? payload.size() : kHostPayloadCapacity;
  if (n > 0) std::memcpy(meta.dynamic_metadata.payload, payload.data(), n);
  meta.dynamic_metadata.length = static_cast<uint16_t>(n);
  return meta;
}

bool host_accepts(const std::vector<uint8_t>& payload) {
  FrameColorMetadata meta = host_frame_metadata(payload);
  QuietStdout quiet;
  validate_dynamic_metadata(&meta.dynamic_metadata);
  return meta.dynamic_metadata.valid == 1;
}

}  // namespace velmora_cli
