#include "render/piped_metadata.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "host/decoded_frames.h"
#include "media/input_stream.h"
#include "media/metadata_input.h"
#include "media/presentation_window.h"
#include "support/command.h"
#include "support/interruption.h"

namespace velmora_cli {

namespace {

// Thrown into the reader through its tap once the decoder's side has
// ended: the reading stops at its next bytes.
struct ReaderStopped : std::runtime_error {
  ReaderStopped() : std::runtime_error("stopped") {}
};

// Waits for `ready` under `lock`, and meanwhile for a signal asking to
// stop: a condition variable's wait does not return for one, and the
// reader may sit on a pipe nobody writes to.
template <typename Ready>
void wait_for(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, const Ready& ready) {
  while (!changed.wait_for(lock, std::chrono::milliseconds(50), ready)) InterruptionWatch::check();
}

}  // namespace

// Each frame's record as the window hands it on.
struct PipedMetadata::Sink : velmora_media::FrameSink {
  explicit Sink(PipedMetadata& owner) : owner_(owner) {}
  void frame(const velmora_media::StreamFrame& f) override {
    std::optional<HDR10PlusParsedMetaData> record;
    if (f.payload) {
      const DecodedPayload decoded = decode_payload(f.payload->bytes);
      if (decoded.status == 0) record = decoded.record;
    }
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    owner_.records_[f.number] = record;
    owner_.handed_ = f.number + 1;
    owner_.changed_.notify_all();
  }
  PipedMetadata& owner_;
};

PipedMetadata::PipedMetadata() : reader_([this] { run(); }) {}

PipedMetadata::~PipedMetadata() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  // A reader blocked on a pipe nobody writes to is woken, its read
  // returning; again until it has ended, as a wake that comes before the
  // read begins wakes nothing.
  while (!done_) {
    lock.unlock();
    InterruptionWatch::wake(reader_.native_handle());
    lock.lock();
    changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
  }
  lock.unlock();
  reader_.join();
}

void PipedMetadata::take(const uint8_t* bytes, size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  reader_waits_ = true;
  changed_.wait(lock, [this] { return stopping_ || held_bytes_ < kHeldBytes; });
  reader_waits_ = false;
  if (stopping_) throw ReaderStopped();
  held_.emplace_back(bytes, bytes + count);
  held_bytes_ += count;
  changed_.notify_all();
}

void PipedMetadata::run() {
  std::string failure;
  try {
    Sink sink(*this);
    velmora_media::PresentationWindow window(sink);
    velmora_media::stream_metadata_input(velmora_media::kStandardInputName, velmora_media::InputKind::automatic,
                                         false, window, {},
                                         [this](const uint8_t* bytes, size_t count) { take(bytes, count); });
  } catch (const std::exception& e) {
    failure = e.what();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopping_) failure_ = failure;
  done_ = true;
  changed_.notify_all();
}

size_t PipedMetadata::read(uint8_t* into, size_t count) {
  std::unique_lock<std::mutex> lock(mutex_);
  wait_for(lock, changed_, [this] { return !held_.empty() || done_; });
  if (held_.empty()) {
    if (!failure_.empty()) throw CommandError(failure_);
    return 0;
  }
  size_t done = 0;
  while (done < count && !held_.empty()) {
    const std::vector<uint8_t>& front = held_.front();
    const size_t n = std::min(count - done, front.size() - front_used_);
    std::memcpy(into + done, front.data() + front_used_, n);
    done += n;
    front_used_ += n;
    if (front_used_ == front.size()) {
      held_bytes_ -= front.size();
      held_.pop_front();
      front_used_ = 0;
    }
  }
  changed_.notify_all();
  return done;
}

std::optional<HDR10PlusParsedMetaData> PipedMetadata::record_of(size_t frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  wait_for(lock, changed_, [this, frame] { return handed_ > frame || done_ || reader_waits_; });
  if (handed_ <= frame && !done_)
    throw CommandError("standard input: frame " + std::to_string(frame) + "'s metadata lies more than " +
                       std::to_string(kHeldBytes >> 20) + " MiB beyond its picture; give the video as a file");
  if (!failure_.empty() && handed_ <= frame) throw CommandError(failure_);
  records_.erase(records_.begin(), records_.lower_bound(frame));
  const auto found = records_.find(frame);
  return found != records_.end() ? found->second : std::nullopt;
}

}  // namespace velmora_cli
