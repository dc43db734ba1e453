#include "media/metadata_entries.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "media/input_stream.h"
#include "media/metadata_input.h"
#include "media/presentation_window.h"
#include "support/interruption.h"

namespace velmora_media {

namespace {

namespace fs = std::filesystem;

// frame_2.t35 before frame_10.t35: runs of digits by their value.
bool natural_less(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && digit(a[ie])) ++ie;
      while (je < b.size() && digit(b[je])) ++je;
      std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
      // A run of zeros gives npos, which min() turns into the whole length: "000" becomes empty
      // and sorts before "1".
      x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
      // Without leading zeros the longer run is the larger number, so "2" comes before "10" and no
      // run is too long to compare.
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = ie;
      j = je;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // One name has run out: the one with less left comes first. "a1" and "a01" both end here with
  // nothing left and count as equal.
  return a.size() - i < b.size() - j;
}

class EntrySink : public FrameSink {
 public:
  explicit EntrySink(std::function<bool(MetadataEntries::Entry)> take) : take_(std::move(take)) {}
  void frame(const StreamFrame& f) override {
    MetadataEntries::Entry e;
    e.none = f.payload == nullptr;
    if (f.payload) e.payload = f.payload->bytes;
    // StopReading is how a sink ends stream_metadata_input() early without an error.
    if (!take_(std::move(e))) throw StopReading{};
  }

 private:
  std::function<bool(MetadataEntries::Entry)> take_;
};

}  // namespace

MetadataEntries::MetadataEntries(std::string path, Check check, bool decode_order)
    : decode_order_(decode_order), ring_(kReadAhead), check_(std::move(check)) {
  if (path == kStandardInputName) throw InputError("the metadata cannot come from standard input");
  thread_ = std::thread([this, path] {
    try {
      read(path);
      publish();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
  });
}

MetadataEntries::~MetadataEntries() {
  stop_requested_ = true;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
    // A reader blocked in a system call (a FIFO nobody writes to) is woken
    // until it has stopped: a signal that comes before it blocks is lost.
    while (!done_ && velmora_cli::InterruptionWatch::active()) {
      velmora_cli::InterruptionWatch::wake(thread_.native_handle());
      changed_.wait_for(lock, kWakeEvery);
    }
  }
  thread_.join();
}

void MetadataEntries::wait(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
  // Ctrl-C and SIGTERM come to a thread's system call, not to a condition
  // variable: the wait looks for them now and then.
  while (!changed_.wait_for(lock, kWakeEvery, ready)) velmora_cli::InterruptionWatch::check();
  velmora_cli::InterruptionWatch::check();
}

void MetadataEntries::read(const std::string& path) {
  auto take = [this](Entry e) { return hand_over(std::move(e)); };
  std::error_code error;
  if (!fs::is_directory(path, error)) {
    EntrySink sink(take);
    DecodeOrderSink order(sink, decode_order_);
    PresentationWindow window(order);
    stream_metadata_input(path, InputKind::automatic, true, window);
    order.finish();
    std::lock_guard<std::mutex> lock(mutex_);
    changes_ = order.changes();
    return;
  }
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(path, error))
    if (item.path().extension() == ".t35") names.push_back(item.path().filename().string());
  if (error) throw InputError(path + ": cannot list: " + error.message());
  if (names.empty()) throw InputError(path + ": no .t35 payload files in it");
  std::sort(names.begin(), names.end(), natural_less);
  for (const std::string& name : names) {
    const MetadataInput one = read_metadata_input((fs::path(path) / name).string(), InputKind::t35, true);
    Entry e;
    e.payload = one.timeline.payloads[0];
    if (!take(std::move(e))) return;
  }
}

bool MetadataEntries::hand_over(Entry entry) {
  if (check_ && !entry.none) check_(handed_, entry.payload);
  ++handed_;
  // Entries go over in batches: a lock and a wake-up per entry would cost
  // more than reading it.
  pending_.push_back(std::move(entry));
  if (pending_.size() < kBatch) return !stop_requested_.load(std::memory_order_relaxed);
  return publish();
}

bool MetadataEntries::publish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (held() + pending_.size() > kReadAhead) {
    reader_waiting_ = true;
    // Waits for half the ring, not for one batch: with 4096 entries held, the reader resumes at
    // 2048 and then has room for eight batches of 256.
    changed_.wait(lock, [this] { return stop_ || counting_ || held() <= kReadAhead / 2; });
    reader_waiting_ = false;
  }
  if (stop_) return false;
  if (!pending_.empty()) last_ = pending_.back();
  // Into the ring's slots, whose storage is reused: nothing read here is
  // freed on the other thread.
  for (Entry& e : pending_) {
    // Entries already let go, or merely counted, skip the ring but still advance read_, so indices
    // stay true to the input.
    if (!counting_ && read_ >= base_) {
      Entry& slot = ring_[read_ % kReadAhead];
      slot.none = e.none;
      slot.payload.assign(e.payload.begin(), e.payload.end());
    }
    ++read_;
  }
  pending_.clear();
  // Woken only when it waits: a wake-up costs more than the batch.
  if (asker_waiting_) changed_.notify_all();
  return true;
}

void MetadataEntries::wait_for(size_t index, std::unique_lock<std::mutex>& lock) {
  if (!done_ && read_ <= index) {
    asker_waiting_ = true;
    try {
      wait(lock, [this, index] { return done_ || read_ > index; });
    } catch (...) {
      asker_waiting_ = false;
      throw;
    }
    asker_waiting_ = false;
  }
  if (error_) std::rethrow_exception(error_);
}

const MetadataEntries::Entry* MetadataEntries::at(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  wait_for(index, lock);
  if (index >= read_) return nullptr;
  if (index < base_) throw std::logic_error("a metadata entry asked for after it was let go");
  // The pointer outlives the lock because the reader reuses a slot only once base_ has passed its
  // entry: entry 4096 takes slot 0 after entry 0 is let go.
  return &ring_[index % kReadAhead];
}

const MetadataEntries::Entry* MetadataEntries::last() {
  std::unique_lock<std::mutex> lock(mutex_);
  wait(lock, [this] { return done_; });
  if (error_) std::rethrow_exception(error_);
  return last_ ? &*last_ : nullptr;
}

void MetadataEntries::forget_below(size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries not read yet are not kept when they come.
  base_ = std::max(base_, index);
  // The reader waits for room: woken when half is free, not for every
  // entry let go.
  if (reader_waiting_ && held() <= kReadAhead / 2) changed_.notify_all();
}

size_t MetadataEntries::count() {
  std::unique_lock<std::mutex> lock(mutex_);
  counting_ = true;
  base_ = read_;
  changed_.notify_all();
  wait(lock, [this] { return done_; });
  if (error_) std::rethrow_exception(error_);
  return read_;
}

}  // namespace velmora_media
