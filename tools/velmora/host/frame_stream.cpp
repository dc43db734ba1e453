/*
 * Feeds an input to a command's sink frame by frame while counting and warning of what was
 * skipped. In stream_input() the presentation window passes frames to the decode-order sink, that
 * one to the warning sink, and that one to the command. Damage is warned of during the read, the
 * totals after it. PayloadDecoder and SceneCounter serve such sinks and keep state from frame to
 * frame.
 */
#include "host/frame_stream.h"

#include <memory>

#include "support/command.h"
#include "support/progress_line.h"
#include "support/number_text.h"

namespace velmora_cli {

namespace {

using velmora_media::StreamFrame;
using velmora_media::StreamPayload;

// A badly damaged file would bury the result under its warnings.
constexpr size_t kDamageWarningsShown = 10;

// Counts what was skipped and warns of it on its way to the command.
class WarningSink : public velmora_media::FrameSink {
 public:
  // `err` hears of frames out of the window's reach; of damage and second
  // payloads too unless the command `reports_damage` itself.
  WarningSink(velmora_media::FrameSink& inner, std::ostream* err, bool reports_damage, std::string name)
      : inner_(inner), err_(err), damage_err_(reports_damage ? nullptr : err), name_(std::move(name)) {}

  // The frame is noted before it goes on, so its damage is counted even when the inner sink throws
  // to end the read.
  void frame(const StreamFrame& f) override {
    note(f);
    inner_.frame(f);
  }
  void hidden(const StreamFrame& f) override {
    note(f);
    inner_.hidden(f);
  }
  void unshown_payload(const StreamPayload& p) override { inner_.unshown_payload(p); }

  // The warnings that wait for the end.
  void finish(const velmora_media::PresentationWindow& window) {
    if (err_ != nullptr && window.late_frames() > 0)
      *err_ << "velmora: warning: " << name_ << ": " << window.late_frames()
            << " frames come too late for their place (the stream reorders deeper than " << window.depth()
            << " frames; first " << frame_label(window.first_late_frame())
            << "): they are shown where they come in decoding order\n";
    if (damage_err_ == nullptr) return;
    // With 13 damaged parts, note() has written 10 and this line tells of the other 3.
    if (damage_ > kDamageWarningsShown)
      *damage_err_ << "velmora: warning: " << name_ << ": " << damage_ - kDamageWarningsShown
            << " more damaged NAL units skipped\n";
    if (others_ > 0)
      *damage_err_ << "velmora: warning: " << name_ << ": " << counted(others_, "frame holds", "frames hold")
            << " a second, different HDR10+ payload (first " << damage_frame_label(first_other_frame_) << ", byte "
            << first_other_byte_ << "); each frame's first payload is used\n";
  }

  size_t damage_ = 0, others_ = 0;

 private:
  // The count is raised ahead of the stream test, so it stays complete past the tenth warning and
  // for a command that reports damage itself.
  void note(const StreamFrame& f) {
    for (const velmora_media::InputDamage& d : f.damage)
      if (damage_++ < kDamageWarningsShown && damage_err_ != nullptr)
        *damage_err_ << "velmora: warning: " << name_ << ": " << damage_frame_label(f.number) << ": " << d.message
              << "; skipped\n";
    // Counts frames, not payloads: a frame with three others adds one.
    if (!f.other_payloads.empty() && others_++ == 0) {
      first_other_frame_ = f.number;
      first_other_byte_ = f.other_payloads.front().first;
    }
  }

  velmora_media::FrameSink& inner_;
  std::ostream* err_;
  std::ostream* damage_err_;
  std::string name_;
  size_t first_other_frame_ = 0;
  uint64_t first_other_byte_ = 0;
};

}  // namespace

std::string input_name(const InputOptions& options) {
  return !options.hex.empty() ? "hex payload" : velmora_media::input_name(options.path);
}

StreamedInput stream_input(const InputOptions& options, velmora_media::FrameSink& sink) {
  if (options.hex.empty() && options.path.empty()) throw UsageError("no input: give a file or --hex");
  std::ostream* err = input_warnings_stream();
  WarningSink warnings(sink, err, options.reports_damage, input_name(options));
  velmora_media::DecodeOrderSink order(warnings, options.decode_order);
  velmora_media::PresentationWindow window(order);
  StreamedInput in;
  if (!options.hex.empty()) {
    in.info = velmora_media::stream_hex_payload(options.hex, window);
  } else {
    // A large input (of known size) shows how far reading has come, in MiB.
    std::unique_ptr<ProgressLine> progress;
    // The line is made at the first report, so a read that never reports draws none. Shifting by
    // 20 gives whole MiB: 5242880 bytes become 5.
    auto report = [&progress, err](uint64_t position, uint64_t size) {
      if (!progress) progress = std::make_unique<ProgressLine>(*err, true, "reading (MiB):", size >> 20);
      progress->update(position >> 20);
    };
    in.info = velmora_media::stream_metadata_input(
        options.path, velmora_media::input_kind_from_name(options.kind), options.strict_input, window,
        input_progress_drawn() && err != nullptr ? std::function<void(uint64_t, uint64_t)>(report) : nullptr);
    if (progress) progress->finish();
  }
  // Comes before order.changes(), warnings.finish() and the counts below are used, so that they
  // cover the whole read.
  order.finish();
  if (options.offers_decode_order && !options.decode_order) warn_of_decode_order(input_name(options), order.changes());
  warnings.finish(window);
  in.frames = window.frames();
  in.payloads = window.payloads();
  in.ignored_payloads = window.ignored_payloads();
  in.damage = warnings.damage_;
  in.other_payloads = warnings.others_;
  return in;
}

// Looks the bytes up among the kept records and decodes on a miss. A hit does not renew a record:
// with eight kept, the ninth distinct payload overwrites slot 0, the tenth slot 1, and so on.
const DecodedPayload& PayloadDecoder::operator()(const StreamPayload& payload) {
  for (const Kept& k : kept_)
    if (k.bytes == payload.bytes) return k.decoded;
  // Growth stays within the constructor's reserve, so references handed out earlier remain valid.
  if (kept_.size() < kKept) {
    kept_.emplace_back();
    next_ = kept_.size() - 1;
  }
  Kept& k = kept_[next_];
  next_ = (next_ + 1) % kKept;
  k.bytes = payload.bytes;
  k.decoded = decode_payload(payload.bytes);
  return k.decoded;
}

// Compares the frame with the one passed before it, so call it once per frame and in order.
// Without scene ids, payloads A, A, none, none, B give scenes 0, 0, 1, 1, 2.
uint32_t SceneCounter::scene_of(const StreamFrame& frame) {
  bool same = false;
  if (started_) {
    // An id on just one of the two frames counts as a change of scene.
    if (frame.scene_id || last_scene_id_) {
      same = frame.scene_id == last_scene_id_;
    } else {
      // Equal pointers settle frames that share a payload object and neighbours that both lack
      // one; otherwise the bytes decide.
      const auto& a = last_payload_;
      const auto& b = frame.payload;
      same = a == b || (a && b && a->bytes == b->bytes);
    }
  }
  starts_ = !same;
  // The first frame starts a scene but leaves the number at 0.
  if (started_ && !same) ++scene_;
  started_ = true;
  last_payload_ = frame.payload;
  last_scene_id_ = frame.scene_id;
  return scene_;
}

}  // namespace velmora_cli
