// The checks `validate` makes of every payload, as a frame sink: the
// library's validity verdict and decode status, the stricter checks of
// HDR10+ tools as warnings, and what was skipped as damaged, each told to
// the caller as it is found (validate prints them, report lists them).
#ifndef VELMORA_TOOLS_HOST_PAYLOAD_VALIDATION_H
#define VELMORA_TOOLS_HOST_PAYLOAD_VALIDATION_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/frame_stream.h"
#include "media/presentation_window.h"

namespace velmora_cli {

// One error or warning: `where` names it as validate prints it
// ("frame 3 (payload 2)"), `frame` is that frame's number, or
// velmora_media::kNotShown for a payload of a picture that is not shown.
struct PayloadFinding {
  std::string where;
  size_t frame = 0;
  bool error = false;
  std::string message;
};

// The verdict over the whole input, as validate's closing line gives it.
struct ValidationVerdict {
  size_t payloads = 0, frames = 0, passed = 0, failed = 0, damage = 0, others_failed = 0, warnings = 0;
  size_t without_metadata = 0;  // frames before any payload
  bool passes = false;          // validate's exit status 0
};

class PayloadValidation : public velmora_media::FrameSink {
 public:
  // `quiet`: warnings are counted but not told.
  PayloadValidation(bool quiet, std::function<void(const PayloadFinding&)> found)
      : quiet_(quiet), found_(std::move(found)) {}

  void frame(const velmora_media::StreamFrame& f) override;
  void hidden(const velmora_media::StreamFrame& f) override { take(f); }
  // A payload of a picture that decoders drop, which no later frame keeps.
  void unshown_payload(const velmora_media::StreamPayload& p) override;

  // With `strict`, a payload with warnings fails too.
  ValidationVerdict verdict(const StreamedInput& in, bool strict) const;

 private:
  void take(const velmora_media::StreamFrame& f);
  bool check(const std::vector<uint8_t>& bytes, const DecodedPayload& p, const std::function<std::string()>& where,
             size_t frame);

  bool quiet_;
  std::function<void(const PayloadFinding&)> found_;
  size_t failed_ = 0, warned_ = 0, warnings_ = 0, others_failed_ = 0, without_ = 0;
  PayloadDecoder decoder_;
  bool checked_once_ = false;
  std::vector<uint8_t> last_bytes_;
  std::vector<std::string> errors_, notes_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_PAYLOAD_VALIDATION_H
