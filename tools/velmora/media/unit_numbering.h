// The coded units of a stream being rewritten (HEVC access units, AV1
// temporal units), held in decoding order until each picture's place in
// presentation order is known, then handed back in decoding order with
// it: the edits of a unit depend on the frame it shows.
#ifndef VELMORA_TOOLS_MEDIA_UNIT_NUMBERING_H
#define VELMORA_TOOLS_MEDIA_UNIT_NUMBERING_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "media/byte_edits.h"
#include "media/coded_frame.h"
#include "media/presentation_window.h"

namespace velmora_media {

// Where a unit lies and what of it a rewrite changes, found as it is read.
struct UnitLayout {
  uint64_t position = 0;  // as its CodedFrame's
  bool picture = false;   // a frame record came for it
  // An HEVC IRAP access unit; an AV1 temporal unit with a sequence header.
  bool random_access = false;
  unsigned temporal_id = 0;
  // Where new messages go: before the first slice segment or frame OBU.
  std::optional<uint64_t> insert_at;
  uint64_t end = 0;  // after the last byte read of it
  // IVF: the frame header's offset, whose size field changes.
  std::optional<uint64_t> size_field;
  // Messages taken out, in stream order.
  std::vector<ByteEdit> removals;
};

class UnitNumbering : private FrameSink {
 public:
  // Hears each unit once it is complete and, for a picture that is shown,
  // its frame number (presentation order), in decoding order; null for a
  // unit without a picture or one that is not shown.
  using Release = std::function<void(UnitLayout& unit, const size_t* number)>;
  // `numbered` false: no unit waits for its frame number (a rewrite that
  // gives every frame the same, as remove does); shown pictures still
  // count, and come back with their decoding index as number.
  explicit UnitNumbering(Release release, bool numbered = true)
      : release_(std::move(release)), window_(*this), numbered_(numbered) {}

  // A unit begins at `position`: the one before is complete.
  UnitLayout& begin_unit(uint64_t position);
  // The unit being read; begin_unit() must have come first.
  UnitLayout& current() { return units_.back().layout; }
  bool reading() const { return !units_.empty() && !units_.back().complete; }
  // The picture of the unit at `frame.position` has been read (its order
  // key and whether it is shown).
  void picture_read(CodedFrame frame);
  // The end of the stream: everything is handed back.
  void finish();
  size_t frames() const { return numbered_ ? window_.frames() : shown_; }
  // Units begun, pictures or not.
  size_t units() const { return begun_; }

 private:
  struct Held {
    UnitLayout layout;
    bool complete = false;
    enum class State { waiting, numbered, hidden } state = State::waiting;
    size_t number = 0;
  };
  void frame(const StreamFrame& frame) override;
  void hidden(const StreamFrame& frame) override;
  Held* find_decoded(size_t decoded);
  void release();

  Release release_;
  PresentationWindow window_;
  std::deque<Held> units_;
  // The held pictures by decoding index, from first_picture_ (a deque's
  // elements stay where they are as it grows and shrinks at its ends).
  std::deque<Held*> pictures_;
  size_t first_picture_ = 0;
  bool numbered_;
  size_t shown_ = 0;
  size_t begun_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_UNIT_NUMBERING_H
