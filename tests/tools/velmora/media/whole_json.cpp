/*
 * Collects a streamed read into one struct, frames from the callback and profile and version from
 * the returned info, and gathers a streamed write into a string that is taken after finish().
 */
#include "whole_json.h"

#include <sstream>

#include "media/byte_view.h"
#include "media/hdr10plus_json_reader.h"
#include "media/input_stream.h"

namespace velmora_media {

JsonMetadata parse_hdr10plus_json(const std::string& text) {
  InputStream in(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  JsonMetadata out;
  const JsonInfo info = read_hdr10plus_json(in, [&out](const JsonFrame& frame) { out.frames.push_back(frame); });
  out.profile = info.profile;
  out.version = info.version;
  return out;
}

std::string write_hdr10plus_json(const std::vector<JsonFrameOut>& frames, const std::string& tool,
                                 const std::string& tool_version) {
  // The writer is told about curves when it is constructed, before the first frame, so all frames
  // are looked through beforehand.
  bool curve = false;
  for (const JsonFrameOut& f : frames) curve = curve || uses_curve(*f.record);
  std::ostringstream out;
  Hdr10PlusJsonWriter writer(out, curve, tool, tool_version);
  for (const JsonFrameOut& f : frames) writer.add(f);
  writer.finish();
  return out.str();
}

}  // namespace velmora_media
