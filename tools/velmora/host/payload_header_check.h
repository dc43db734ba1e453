// Payloads whose header the library's validity test rejects are not
// HDR10+: commands that show or use their metadata refuse them, unless
// told to go on (--force), and then warn.
#ifndef VELMORA_TOOLS_HOST_PAYLOAD_HEADER_CHECK_H
#define VELMORA_TOOLS_HOST_PAYLOAD_HEADER_CHECK_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/decoded_frames.h"
#include "media/presentation_window.h"

namespace velmora_cli {

// "country 0xB4, provider 0x003D, oriented code 0x0002, application
// identifier 5": the header the payload carries.
std::string t35_header_text(const std::vector<uint8_t>& payload);

// Checks payloads with validate_dynamic_metadata() as frames show them:
// a rejected one throws CommandError naming the frame and the header it
// carries; with `force`, one warning counts them instead.
class PayloadHeaderCheck {
 public:
  PayloadHeaderCheck(std::string input_name, bool force) : name_(std::move(input_name)), force_(force) {}
  // Checks a payload the first time a frame shows it (`frame`, or
  // velmora_media::kNotShown). Throws CommandError unless forced.
  void check(const std::vector<uint8_t>& bytes, size_t payload_index, size_t frame);
  // With force: one warning for what was let through.
  void finish(std::ostream& err) const;

 private:
  std::string name_;
  bool force_;
  std::vector<uint8_t> last_bytes_;
  bool last_accepted_ = true;
  size_t rejected_ = 0;
  std::string first_where_, first_why_;
};

// Refuses (or, forced, counts) payloads whose header is not HDR10+, each
// when the first frame to show it comes, before the command sees it.
class HeaderCheckSink : public velmora_media::FrameSink {
 public:
  HeaderCheckSink(velmora_media::FrameSink& inner, PayloadHeaderCheck& check) : inner_(inner), check_(check) {}
  void frame(const velmora_media::StreamFrame& f) override {
    if (f.payload && !f.payload->header_checked) {
      f.payload->header_checked = true;
      check_.check(f.payload->bytes, f.payload->index, f.number);
    }
    inner_.frame(f);
  }
  void hidden(const velmora_media::StreamFrame& f) override { inner_.hidden(f); }
  void unshown_payload(const velmora_media::StreamPayload& p) override {
    check_.check(p.bytes, p.index, velmora_media::kNotShown);
    inner_.unshown_payload(p);
  }

 private:
  velmora_media::FrameSink& inner_;
  PayloadHeaderCheck& check_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_PAYLOAD_HEADER_CHECK_H
