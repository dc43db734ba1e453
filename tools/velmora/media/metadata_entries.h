// The frames of a metadata input (JSON, a stream, payloads) as the
// entries a rewrite gives to video frames: read on a thread of their own
// as far ahead as the rewrite asks, so that neither the video nor the
// metadata is held whole.
#ifndef VELMORA_TOOLS_MEDIA_METADATA_ENTRIES_H
#define VELMORA_TOOLS_MEDIA_METADATA_ENTRIES_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/decode_order.h"

namespace velmora_media {

class MetadataEntries {
 public:
  struct Entry {
    bool none = false;  // a stream's frame before its first payload
    std::vector<uint8_t> payload;
  };

  // Called on the reading thread with each entry's number and payload as
  // it is read (not for entries without one); what it throws ends the
  // reading and is thrown where the entries are asked for.
  using Check = std::function<void(size_t index, const std::vector<uint8_t>& payload)>;

  // Starts reading `path`: any input read_metadata_input() reads (not
  // standard input), or a directory of .t35 payload files taken in the
  // order of their names (frame_2 before frame_10).
  // With `decode_order`, a stream's entries are read in decoding order
  // (media/decode_order.h); changes() then counts both ways.
  explicit MetadataEntries(std::string path, Check check = {}, bool decode_order = false);
  ~MetadataEntries();
  MetadataEntries(const MetadataEntries&) = delete;
  MetadataEntries& operator=(const MetadataEntries&) = delete;

  // Entry `index`, or null past the last; waits until it is read. Valid
  // until forget_below() passes it. Throws what reading threw (InputError).
  const Entry* at(size_t index);
  // The last entry (null when there is none); kept to the end.
  const Entry* last();
  // Entries below `index` are not asked for again.
  void forget_below(size_t index);
  // Reads to the end and gives the number of entries; no entry is asked
  // for after it.
  size_t count();
  // The changes of a stream's metadata both ways, once count() is known.
  OrderChanges changes() const { return changes_; }

 private:
  void read(const std::string& path);
  // The reader's hand-over of one entry; false when it is to stop.
  bool hand_over(Entry entry);
  // Passes the reader's pending entries over; false when it is to stop.
  bool publish();
  void wait_for(size_t index, std::unique_lock<std::mutex>& lock);
  // Waits until `ready`; throws CommandError once Ctrl-C or SIGTERM came.
  void wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);

  static constexpr size_t kReadAhead = 4096, kBatch = 256;
  static constexpr std::chrono::milliseconds kWakeEvery{50};

  bool decode_order_;
  OrderChanges changes_;  // set by the reader, under mutex_, when it is done
  std::mutex mutex_;
  std::condition_variable changed_;
  // Entries read and still wanted: [base_, read_), entry i in slot
  // i % kReadAhead.
  size_t held() const { return read_ > base_ ? read_ - base_ : 0; }
  std::vector<Entry> ring_;
  size_t base_ = 0;
  size_t read_ = 0;  // entries read so far
  std::optional<Entry> last_;
  bool done_ = false, stop_ = false, counting_ = false;
  bool reader_waiting_ = false, asker_waiting_ = false;
  std::exception_ptr error_;
  // The reader thread's own: the entries not yet passed over, and how
  // many it has read.
  std::vector<Entry> pending_;
  size_t handed_ = 0;
  Check check_;
  std::atomic<bool> stop_requested_{false};
  std::thread thread_;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_METADATA_ENTRIES_H
