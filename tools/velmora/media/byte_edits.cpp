/*
 * Copies bytes from a source to a sink while replacing chosen ranges, directly, on a worker thread
 * or within memory. EditedCopy only moves forward, counting source bytes in position_.
 * EditedCopyThread wraps one such copy: apply() gathers edits into batches, a bounded queue
 * guarded by mutex_ passes them to run(), and finish() has the tail copied. Destroying it without
 * finish() cancels the copy. ByteQueue is a separate first-in, first-out buffer.
 */
#include "media/byte_edits.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "media/parse_error.h"

namespace velmora_media {

namespace {

constexpr size_t kCopyBytes = size_t{1} << 20;

}  // namespace

// With to_end, the source running out is the normal end, which lets finish() pass UINT64_MAX as
// the length; without it, that is an error.
void EditedCopy::copy(uint64_t n, bool to_end) {
  if (chunk_.empty()) chunk_.resize(kCopyBytes);
  while (n > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, chunk_.size()));
    const size_t got = read_(chunk_.data(), want);
    if (got == 0) {
      if (to_end) return;
      throw ParseError(at_byte(position_), "the input ended before the bytes being rewritten");
    }
    write_(chunk_.data(), got);
    position_ += got;
    n -= got;
  }
}

// Removed bytes are read and discarded, so the source needs no seeking, and position_ still counts
// them.
void EditedCopy::drop(uint64_t n) {
  if (chunk_.empty()) chunk_.resize(kCopyBytes);
  while (n > 0) {
    const size_t got = read_(chunk_.data(), static_cast<size_t>(std::min<uint64_t>(n, chunk_.size())));
    if (got == 0) throw ParseError(at_byte(position_), "the input ended before the bytes being removed");
    position_ += got;
    n -= got;
  }
}

void EditedCopy::apply(const ByteEdit& edit) {
  // Also keeps the unsigned subtraction below from wrapping. From position 100, an edit at 150
  // removing 10 copies 50 bytes, writes its insert and leaves position_ at 160.
  if (edit.offset < position_)
    throw ParseError(at_byte(edit.offset), "an edit before the bytes already copied (" + at_byte(position_) + ")");
  copy(edit.offset - position_, false);
  if (!edit.insert.empty()) write_(edit.insert.data(), edit.insert.size());
  drop(edit.remove);
}

void EditedCopy::finish() { copy(UINT64_MAX, true); }

namespace {

// Thrown by the wrapped read to unwind a copy in progress; run() then returns without recording an
// error.
struct CopyCancelled {};

}  // namespace

// thread_ is declared last in the class, so every member run() uses is built before the thread
// starts.
EditedCopyThread::EditedCopyThread(EditedCopy::Read read, EditedCopy::Write write)
    : copy_(
          [this, read = std::move(read)](uint8_t* out, size_t n) {
            if (cancelled_.load(std::memory_order_relaxed)) throw CopyCancelled{};
            return read(out, n);
          },
          std::move(write)),
      thread_([this] { run(); }) {}

EditedCopyThread::~EditedCopyThread() {
  cancelled_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void EditedCopyThread::run() {
  for (;;) {
    std::vector<ByteEdit> batch;
    bool last = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return stop_ || last_ || !queue_.empty(); });
      if (stop_ || (queue_.empty() && last_ && finished_)) return;
      if (!queue_.empty()) {
        batch = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
      }
      // While later batches are still queued this stays false and the loop goes round again.
      last = queue_.empty() && last_;
    }
    try {
      for (const ByteEdit& e : batch) copy_.apply(e);
      if (last) copy_.finish();
    } catch (const CopyCancelled&) {
      return;
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = std::current_exception();
      // Set on failure too, or finish() would wait forever.
      finished_ = true;
      changed_.notify_all();
      return;
    }
    if (last) {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
      changed_.notify_all();
      return;
    }
  }
}

void EditedCopyThread::hand_over(bool last) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Bounds the memory used: at most 16 batches of 8192 edits wait in the queue.
  changed_.wait(lock, [this] { return error_ || queue_.size() < kBatchesAhead; });
  if (error_) std::rethrow_exception(error_);
  if (!batch_.empty()) queue_.push_back(std::move(batch_));
  batch_.clear();
  // Set under the same lock as the push, so run() cannot see last_ without the final batch.
  last_ = last;
  changed_.notify_all();
}

void EditedCopyThread::apply(ByteEdit edit) {
  batch_.push_back(std::move(edit));
  if (batch_.size() >= kBatch) hand_over(false);
}

void EditedCopyThread::finish() {
  hand_over(true);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return finished_; });
  lock.unlock();
  thread_.join();
  if (error_) std::rethrow_exception(error_);
}

std::vector<uint8_t> apply_edits(ByteView bytes, const std::vector<ByteEdit>& edits) {
  std::vector<uint8_t> out;
  out.reserve(bytes.size + 256);
  size_t at = 0;
  for (const ByteEdit& e : edits) {
    // The removal is compared with the bytes left after the offset, so a huge value cannot
    // overflow a sum.
    if (e.offset < at || e.offset > bytes.size || e.remove > bytes.size - e.offset)
      throw ParseError(at_byte(e.offset), "an edit outside the packet or out of order");
    out.insert(out.end(), bytes.data + at, bytes.data + e.offset);
    out.insert(out.end(), e.insert.begin(), e.insert.end());
    at = static_cast<size_t>(e.offset + e.remove);
  }
  out.insert(out.end(), bytes.data + at, bytes.data + bytes.size);
  return out;
}

void ByteQueue::push(const uint8_t* bytes, size_t n) {
  // What was taken is dropped once it is most of the buffer.
  if (begin_ > 0 && begin_ >= bytes_.size() / 2) {
    // Waiting for about half keeps the shifting cheap: with 60 of 100 bytes taken, 40 move.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(begin_));
    begin_ = 0;
  }
  bytes_.insert(bytes_.end(), bytes, bytes + n);
  held_ += n;
}

size_t ByteQueue::pop(uint8_t* out, size_t n) {
  const size_t take = std::min(n, held_);
  if (take == 0) return 0;
  std::memcpy(out, bytes_.data() + begin_, take);
  begin_ += take;
  held_ -= take;
  return take;
}

}  // namespace velmora_media
