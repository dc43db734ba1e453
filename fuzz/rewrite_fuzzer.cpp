// Any byte string as a video stream for the tool's rewriters (HEVC Annex
// B, AV1 raw OBUs, IVF), taking HDR10+ out or writing it in, with static
// metadata or without. The first byte chooses the format and what is
// done; the rest is the stream. A rewrite either succeeds or throws one of
// the errors it names; no read or write strays, and nothing hangs.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "media/input_stream.h"
#include "media/metadata_changes.h"
#include "media/metadata_input.h"
#include "media/parse_error.h"
#include "media/stream_rewrite.h"

namespace {

using namespace velmora_media;

const std::vector<uint8_t> kPayload = {0xB5, 0x00, 0x3C, 0x00, 0x01, 0x04, 0x01, 0x40, 0x00, 0x00, 0x00, 0x01, 0x00};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  static const InputKind kKinds[] = {InputKind::hevc, InputKind::av1, InputKind::ivf};
  const InputKind kind = kKinds[(choice & 3) % 3];
  MetadataChanges changes;
  if ((choice & 4) != 0) {
    // A payload in every frame but a few, left out as an offset leaves
    // them.
    changes.frames_without = (choice >> 5) & 3;
    changes.payload_for = [&changes](size_t frame) { return frame < changes.frames_without ? nullptr : &kPayload; };
  }
  if ((choice & 8) != 0) {
    changes.mastering_display = MasteringDisplay{13250, 34500, 7500, 3000, 34000, 16000, 15635, 16450, 10000000, 50};
    changes.content_light = ContentLight{1000, 400};
  }
  InputStream in{ByteView(data + 1, size - 1)};
  size_t written = 0;
  try {
    const RewriteReport report =
        rewrite_elementary_stream(in, "", kind, [&written](const uint8_t*, size_t n) { written += n; }, changes);
    (void)report;
  } catch (const ParseError&) {
  } catch (const CarriedPayloadError&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}
