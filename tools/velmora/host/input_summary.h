// The one-screen summary of an input's metadata that `inspect` prints and
// `report` shows: frames, payloads, scenes, profile, versions, windows,
// target display and peak range, gathered frame by frame.
#ifndef VELMORA_TOOLS_HOST_INPUT_SUMMARY_H
#define VELMORA_TOOLS_HOST_INPUT_SUMMARY_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/frame_stream.h"
#include "media/presentation_window.h"

namespace velmora_cli {

class InputSummary : public velmora_media::FrameSink {
 public:
  void frame(const velmora_media::StreamFrame& f) override;
  void unshown_payload(const velmora_media::StreamPayload& p) override { failed_ += decoder_(p).status != 0; }

  // (name, value) in the order inspect prints them; a row that does not
  // apply is left out.
  std::vector<std::pair<std::string, std::string>> rows(const StreamedInput& in) const;
  // The same figures by name, luminances in cd/m2; null where a row shows
  // "-" or is left out.
  nlohmann::ordered_json json(const StreamedInput& in) const;

 private:
  PayloadDecoder decoder_;
  SceneCounter scenes_;
  size_t carried_ = 0, without_ = 0, curves_ = 0, failed_ = 0;
  std::optional<uint32_t> target_min_, target_max_, peak_min_, peak_max_;
  size_t peak_min_frame_ = 0, peak_max_frame_ = 0;
  std::vector<unsigned> versions_, windows_;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_INPUT_SUMMARY_H
