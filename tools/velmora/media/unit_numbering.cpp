#include "media/unit_numbering.h"

#include <stdexcept>
#include <string>

#include "support/interruption.h"

namespace velmora_media {

UnitLayout& UnitNumbering::begin_unit(uint64_t position) {
  if (!units_.empty()) units_.back().complete = true;
  release();
  ++begun_;
  units_.emplace_back();
  units_.back().layout.position = position;
  return units_.back().layout;
}

void UnitNumbering::picture_read(CodedFrame frame) {
  // Every rewrite passes here picture by picture: where it stops when
  // asked to (the window checks too, but not every rewrite numbers).
  velmora_cli::InterruptionWatch::check();
  Held* unit = nullptr;
  for (auto it = units_.rbegin(); it != units_.rend(); ++it)
    if (it->layout.position == frame.position && !it->layout.picture) {
      unit = &*it;
      break;
    }
  // A temporal unit without OBUs reports no place: it begins here.
  if (unit == nullptr) {
    begin_unit(frame.position);
    unit = &units_.back();
  }
  unit->layout.picture = true;
  pictures_.push_back(unit);
  if (!numbered_) {
    unit->state = frame.shown ? Held::State::numbered : Held::State::hidden;
    unit->number = shown_;
    if (frame.shown) ++shown_;
    release();
    return;
  }
  // The window numbers frames; what they carry is the rewrite's to decide.
  frame.payload.reset();
  frame.other_payloads.clear();
  window_.add(std::move(frame));
  release();
}

UnitNumbering::Held* UnitNumbering::find_decoded(size_t decoded) {
  if (decoded < first_picture_ || decoded - first_picture_ >= pictures_.size())
    throw std::logic_error("a frame of no held unit: decoding index " + std::to_string(decoded));
  return pictures_[decoded - first_picture_];
}

void UnitNumbering::frame(const StreamFrame& f) {
  Held* h = find_decoded(f.decoded);
  h->state = Held::State::numbered;
  h->number = f.number;
}

void UnitNumbering::hidden(const StreamFrame& f) { find_decoded(f.decoded)->state = Held::State::hidden; }

void UnitNumbering::release() {
  while (!units_.empty()) {
    Held& h = units_.front();
    if (!h.complete || (h.layout.picture && h.state == Held::State::waiting)) return;
    const bool numbered = h.layout.picture && h.state == Held::State::numbered;
    release_(h.layout, numbered ? &h.number : nullptr);
    if (h.layout.picture) {
      pictures_.pop_front();
      ++first_picture_;
    }
    units_.pop_front();
  }
}

void UnitNumbering::finish() {
  if (!units_.empty()) units_.back().complete = true;
  window_.finish();
  release();
}

}  // namespace velmora_media
