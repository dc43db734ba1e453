#include "media/presentation_window.h"
#include "support/interruption.h"

#include <cstddef>

namespace velmora_media {

bool PresentationWindow::later(const Held& a, const Held& b) {
  if (a.key < b.key) return false;
  if (b.key < a.key) return true;
  return a.decoded > b.decoded;
}

void PresentationWindow::hand_on(StreamFrame frame) {
  frame.number = handed_on_++;
  if (frame.payload && !frame.carried) {
    frame.payload->own_frame = frame.number;
    frame.payload->own_frame_pending = false;
  }
  numbered_.push_back(std::move(frame));
  release();
}

void PresentationWindow::release() {
  while (!numbered_.empty()) {
    const StreamFrame& front = numbered_.front();
    // A frame waits for its payload's own frame only while the window
    // holds that one (a stream reordering past the window may not).
    if (front.carried && front.payload->own_frame_pending && numbered_.size() <= depth_) return;
    const StreamFrame frame = std::move(numbered_.front());
    numbered_.pop_front();
    sink_.frame(frame);
  }
}

void PresentationWindow::pop() {
  const Held h = held_.front();
  held_.pop_front();
  last_key_ = h.key;
  free_slots_.push_back(h.slot);
  hand_on(std::move(slots_[h.slot]));
}

void PresentationWindow::flush() {
  while (!held_.empty()) pop();
}

void PresentationWindow::add(CodedFrame coded) {
  // Every input passes here frame by frame: where a long read stops when
  // asked to.
  velmora_cli::InterruptionWatch::check();
  StreamFrame frame;
  if (coded.payload) {
    // The payload before it is now done with: no later frame shows it.
    if (current_ && current_->shown_frames == 0) sink_.unshown_payload(*current_);
    current_ = std::make_shared<StreamPayload>();
    current_->index = payloads_++;
    current_->bytes = std::move(*coded.payload);
    current_->position = coded.payload_position;
    current_->own_frame_pending = coded.shown;
  } else {
    frame.carried = current_ != nullptr;
  }
  frame.payload = current_;
  frame.scene_id = coded.scene_id;
  frame.ignored_payloads = coded.ignored_payloads;
  frame.other_payloads = std::move(coded.other_payloads);
  frame.damage = std::move(coded.damage);
  ignored_ += coded.ignored_payloads;
  const size_t decoded = decoded_++;
  frame.decoded = decoded;
  if (!coded.shown) {
    frame.number = kNotShown;
    sink_.hidden(frame);
    return;
  }
  if (current_) ++current_->shown_frames;
  if (!coded.order) {
    flush();
    last_key_.reset();
    hand_on(std::move(frame));
    return;
  }
  if (last_key_ && *coded.order < *last_key_) {
    if (late_++ == 0) first_late_ = handed_on_;
    hand_on(std::move(frame));
    return;
  }
  // A new coded video sequence: nothing of the ones before comes after it.
  while (!held_.empty() && held_.front().key.major < coded.order->major) pop();
  size_t slot = slots_.size();
  if (!free_slots_.empty()) {
    slot = free_slots_.back();
    free_slots_.pop_back();
    slots_[slot] = std::move(frame);
  } else {
    slots_.push_back(std::move(frame));
  }
  const Held held{*coded.order, decoded, slot};
  size_t at = held_.size();
  while (at > 0 && later(held_[at - 1], held)) --at;
  held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(at), held);
  if (held_.size() > depth_) pop();
}

void PresentationWindow::finish() {
  flush();
  // Every shown frame has its number now: none waits.
  while (!numbered_.empty()) {
    const StreamFrame frame = std::move(numbered_.front());
    numbered_.pop_front();
    sink_.frame(frame);
  }
  if (current_ && current_->shown_frames == 0) sink_.unshown_payload(*current_);
  current_.reset();
}

}  // namespace velmora_media
