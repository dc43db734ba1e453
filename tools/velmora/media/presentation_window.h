// Frames handed on in presentation order as they are read: a window as
// deep as a stream's reordering holds the few frames that wait for an
// earlier one, so that memory does not grow with the number of frames.
#ifndef VELMORA_TOOLS_MEDIA_PRESENTATION_WINDOW_H
#define VELMORA_TOOLS_MEDIA_PRESENTATION_WINDOW_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "media/coded_frame.h"

namespace velmora_media {

// One HDR10+ payload as found, shared by the frames that show it: its own
// frame and the ones after it in decoding order that carry none.
struct StreamPayload {
  size_t index = 0;  // decoding order, from 0
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
  // The frame (presentation order) of the picture that carries it; known
  // before any frame that carries it on is handed on. kNotShown for a
  // picture that is not shown.
  size_t own_frame = kNotShown;
  // Its own picture is shown but has no number yet.
  bool own_frame_pending = false;
  // Shown frames that show it, counted as they enter the window.
  size_t shown_frames = 0;
  // For the command reading the stream: set when the first frame to show
  // the payload has been dealt with.
  bool handled = false;
  // The same for its header's check, which commands share.
  bool header_checked = false;
};

struct StreamFrame {
  size_t number = 0;   // presentation order, from 0
  size_t decoded = 0;  // decoding order, from 0 (pictures not shown too)
  // Null for a frame before any payload in decoding order.
  std::shared_ptr<StreamPayload> payload;
  // The payload came with an earlier frame in decoding order.
  bool carried = false;
  std::optional<uint32_t> scene_id;
  unsigned ignored_payloads = 0;
  std::vector<std::pair<uint64_t, std::vector<uint8_t>>> other_payloads;
  std::vector<InputDamage> damage;
};

// What reading hands on. frame() comes in presentation order; hidden()
// brings what a picture that is not shown (or a unit without a picture)
// carried, number kNotShown; unshown_payload() a payload that no shown
// frame shows, once the next payload has come. Throwing StopReading from
// any of them ends the read early, without error.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(const StreamFrame& frame) = 0;
  virtual void hidden(const StreamFrame& /*unit*/) {}
  virtual void unshown_payload(const StreamPayload& /*payload*/) {}
};

struct StopReading {};

// Frames go in in decoding order with their order keys and come out in
// key order, stably, through a window of `depth` frames. A frame without a
// payload keeps the one most recently seen in decoding order, as a decoder
// keeps its last SEI. A frame without a key is handed on where it comes,
// after every frame before it; a frame of a new coded video sequence (a
// greater major key) after every frame of the ones before. A frame whose key falls below that of a
// frame already handed on (the stream reorders deeper than the window) is
// handed on where it comes too, and counted late. A frame that carries a
// payload on waits until the payload's own frame has its number, so that
// it can be named (within the window's depth: past it, it goes on without).
class PresentationWindow {
 public:
  // Deeper than any HEVC or AV1 decoder reorders (at most 16 pictures),
  // and than the B-frame pyramids of containers' timestamps.
  static constexpr size_t kDefaultDepth = 64;

  explicit PresentationWindow(FrameSink& sink, size_t depth = kDefaultDepth) : sink_(sink), depth_(depth) {}
  void add(CodedFrame frame);
  // Hands on what the window still holds.
  void finish();

  size_t frames() const { return handed_on_; }
  size_t payloads() const { return payloads_; }
  unsigned ignored_payloads() const { return ignored_; }
  // Frames handed on out of key order, the first of them, and the depth.
  size_t late_frames() const { return late_; }
  size_t first_late_frame() const { return first_late_; }
  size_t depth() const { return depth_; }

 private:
  // Small entries are kept in order; the frames wait in slots.
  struct Held {
    OrderKey key;
    size_t decoded;
    size_t slot;
  };
  static bool later(const Held& a, const Held& b);
  void hand_on(StreamFrame frame);
  // Passes on the numbered frames that need not wait.
  void release();
  void pop();
  void flush();

  FrameSink& sink_;
  size_t depth_;
  // Earliest first: frames come nearly in order, so a new one is placed
  // with a few steps from the back.
  std::deque<Held> held_;
  std::vector<StreamFrame> slots_;
  std::vector<size_t> free_slots_;
  std::deque<StreamFrame> numbered_;  // in presentation order
  std::optional<OrderKey> last_key_;
  std::shared_ptr<StreamPayload> current_;
  size_t decoded_ = 0, handed_on_ = 0, payloads_ = 0, late_ = 0, first_late_ = 0;
  unsigned ignored_ = 0;
};

}  // namespace velmora_media

#endif  // VELMORA_TOOLS_MEDIA_PRESENTATION_WINDOW_H
