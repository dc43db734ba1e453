// Changes of a byte sequence, applied while it is copied: the rewriters
// of video streams describe what they change as edits, and every byte
// between them is copied as it was.
#ifndef VELMORA_TOOLS_MEDIA_BYTE_EDITS_H
#define VELMORA_TOOLS_MEDIA_BYTE_EDITS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/byte_view.h"

namespace velmora_media {

// At `offset`, `remove` bytes are dropped and `insert` is written instead.
struct ByteEdit {
  uint64_t offset = 0;
  uint64_t remove = 0;
  std::vector<uint8_t> insert;
};

// Copies a source front to back into a sink, applying edits given in
// rising order of offset (an edit may not begin inside the bytes an
// earlier one removed).
class EditedCopy {
 public:
  // Reads up to n bytes; 0 only at the end.
  using Read = std::function<size_t(uint8_t* out, size_t n)>;
  using Write = std::function<void(const uint8_t* bytes, size_t n)>;
  EditedCopy(Read read, Write write) : read_(std::move(read)), write_(std::move(write)) {}

  // Copies up to the edit's offset, then applies it. Throws ParseError
  // when the source ends before the bytes the edit names.
  void apply(const ByteEdit& edit);
  // Copies the rest of the source.
  void finish();
  uint64_t position() const { return position_; }

 private:
  void copy(uint64_t n, bool to_end);
  void drop(uint64_t n);

  Read read_;
  Write write_;
  uint64_t position_ = 0;  // of the source
  std::vector<uint8_t> chunk_;
};

// The same copy on a thread of its own, so that reading the source again
// and writing overlap the caller's reading: edits are handed over in
// batches. A failure of the copy comes back from the next apply() or from
// finish().
class EditedCopyThread {
 public:
  EditedCopyThread(EditedCopy::Read read, EditedCopy::Write write);
  ~EditedCopyThread();
  EditedCopyThread(const EditedCopyThread&) = delete;
  EditedCopyThread& operator=(const EditedCopyThread&) = delete;

  void apply(ByteEdit edit);
  // Copies the rest and waits for the thread.
  void finish();

 private:
  void hand_over(bool last);
  void run();

  static constexpr size_t kBatch = 8192, kBatchesAhead = 16;

  EditedCopy copy_;
  std::vector<ByteEdit> batch_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<ByteEdit>> queue_;
  bool last_ = false, stop_ = false, finished_ = false;
  // Set when the thread is to stop at once (the caller failed or was
  // interrupted): the copy ends at its next read.
  std::atomic<bool> cancelled_{false};
  std::exception_ptr error_;
  std::thread thread_;
};

// `bytes` with `edits` applied (a packet in memory).
std::vector<uint8_t> apply_edits(ByteView bytes, const std::vector<ByteEdit>& edits);

// Bytes consumed from a stream that cannot be read twice (a pipe), held
// until the copy has taken them.
class ByteQueue {
 public:
  void push(const uint8_t* bytes, size_t n);
  size_t pop(uint8_t* out, size_t n);
  size_t held() const { return held_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t begin_ = 0;
  size_t held_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_BYTE_EDITS_H
