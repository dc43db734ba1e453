#include "media/metadata_input.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "media/annexb.h"
#include "media/annexb_stream.h"
#include "media/av1_obu.h"
#include "media/av1_stream.h"
#include "media/container_reader.h"
#include "media/hdr10plus_json_reader.h"
#include "media/hevc_access_units.h"
#include "media/hex.h"
#include "media/input_stream.h"
#include "media/parse_error.h"
#include "media/t35_encoder.h"

namespace velmora_media {

namespace {

struct KindName {
  InputKind kind;
  const char* name;
};
const KindName kKinds[] = {{InputKind::automatic, "auto"}, {InputKind::hex, "hex"},
                           {InputKind::t35, "t35"},        {InputKind::hevc, "hevc"},
                           {InputKind::av1, "av1"},        {InputKind::ivf, "ivf"},
                           {InputKind::container, "container"}, {InputKind::json, "json"}};

MetadataInput single_payload(std::string name, std::string description, std::vector<uint8_t> bytes,
                             InputKind kind) {
  MetadataInput in;
  in.kind = kind;
  in.name = std::move(name);
  in.description = std::move(description);
  std::vector<CodedFrame> frames(1);
  frames[0].payload = std::move(bytes);
  in.timeline = build_timeline(std::move(frames));
  return in;
}

// What is read of a payload file as a whole: a payload is tens of bytes.
constexpr size_t kPayloadFileLimit = size_t{1} << 20;
// Enough of the start to tell the kinds apart.
constexpr size_t kDetectBytes = size_t{1} << 16;

// Each access unit goes into the timeline as soon as it is complete.
MetadataTimeline read_annexb_hevc(InputStream& in, bool strict) {
  TimelineBuilder timeline;
  HevcAccessUnits units(strict, [&timeline](CodedFrame frame) { timeline.add(std::move(frame)); });
  AnnexbStream stream(in);
  NalUnit nal;
  while (stream.next(&nal)) units.add(nal);
  units.finish();
  return timeline.finish();
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// JSON starts, after a byte-order mark and white space, with an object;
// anything else (a device's zeros) fails here, before it is parsed.
void check_json_start(InputStream& file) {
  const ByteView head = file.peek(kDetectBytes);
  size_t at = head.size >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF ? 3 : 0;
  while (at < head.size && (head[at] == ' ' || head[at] == '\t' || head[at] == '\n' || head[at] == '\r')) ++at;
  if (at < head.size && head[at] == '{') return;
  char found[48];
  if (at < head.size)
    std::snprintf(found, sizeof found, "byte 0x%02X", static_cast<unsigned>(head[at]));
  else
    std::snprintf(found, sizeof found, "%s", at == 0 ? "nothing" : "only white space");
  throw ParseError(at_byte(file.position() + at), std::string("as HDR10+ JSON: expected '{', found ") + found);
}

// Each SceneInfo entry goes into the timeline as soon as it is read.
MetadataInput read_json(const std::string& path, InputStream& file) {
  check_json_start(file);
  MetadataInput in;
  in.name = path;
  in.kind = InputKind::json;
  in.description = "HDR10+ JSON metadata";
  in.from_json = true;
  TimelineBuilder timeline;
  const JsonInfo info = read_hdr10plus_json(file, [&](const JsonFrame& json) {
    CodedFrame frame;
    try {
      frame.payload = encode_t35_payload(json.record);
    } catch (const EncodeError& e) {
      throw ParseError("SceneInfo[" + std::to_string(in.json_scene_ids.size()) + "]", e.what());
    }
    timeline.add(std::move(frame));
    in.json_scene_ids.push_back(json.scene_id);
  });
  in.json_profile = info.profile;
  in.timeline = timeline.finish();
  return in;
}

MetadataInput read_as(const std::string& path, InputKind kind, InputStream& file, bool strict) {
  MetadataInput in;
  in.name = path;
  in.kind = kind;
  switch (kind) {
    case InputKind::hex:
      try {
        return single_payload(path, "hex T.35 payload", parse_hex(text_of(file.read_rest(kPayloadFileLimit, "hex text"))),
                              kind);
      } catch (const ParseError& e) {
        throw ParseError("as hex text: " + e.position(), e.message());
      }
    case InputKind::t35: {
      std::vector<uint8_t> bytes = file.read_rest(kPayloadFileLimit, "a T.35 payload");
      if (bytes.empty()) throw ParseError("", "empty payload file");
      return single_payload(path, "binary T.35 payload", std::move(bytes), kind);
    }
    case InputKind::hevc:
      in.description = "HEVC Annex B stream";
      in.timeline = read_annexb_hevc(file, strict);
      return in;
    case InputKind::av1:
      in.description = "AV1 OBU stream";
      in.timeline = build_timeline(read_av1_obu_stream(file));
      return in;
    case InputKind::ivf:
      in.description = "AV1 IVF stream";
      in.timeline = build_timeline(read_ivf(file));
      return in;
    case InputKind::container: {
      ContainerFrames c = read_container(file, path, strict);
      in.description = c.format + " container, " + c.codec;
      in.timeline = build_timeline(std::move(c.frames));
      return in;
    }
    case InputKind::json:
      return read_json(path, file);
    case InputKind::automatic:
      break;
  }
  throw ParseError(at_byte(0), "cannot tell what this file holds (its start is no T.35 payload, hex text, HEVC or AV1 "
                               "stream, container or JSON); name its kind with --kind");
}

InputKind detect_from_bytes(const std::string& path, ByteView file) {
  size_t first = 0;
  // A byte-order mark some editors write before JSON.
  if (file.size >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF) first = 3;
  while (first < file.size && (file[first] == ' ' || file[first] == '\t' || file[first] == '\n' ||
                               file[first] == '\r'))
    ++first;
  if (first < file.size && file[first] == '{') return InputKind::json;
  if (looks_like_ivf(file)) return InputKind::ivf;
  if (file.size >= 4 && file[0] == 0x1A && file[1] == 0x45 && file[2] == 0xDF && file[3] == 0xA3)
    return InputKind::container;
  if (file.size >= 8 && file[4] == 'f' && file[5] == 't' && file[6] == 'y' && file[7] == 'p')
    return InputKind::container;
  if (starts_with_start_code(file)) return InputKind::hevc;
  if (looks_like_av1_obu_stream(file)) return InputKind::av1;
  if (file.size > 0 && file[0] == 0xB5) return InputKind::t35;
  if (looks_like_hex(file)) return InputKind::hex;
  if (looks_like_container(path, file)) return InputKind::container;
  return InputKind::automatic;
}

}  // namespace

const std::vector<std::string>& input_kind_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const KindName& k : kKinds) n.push_back(k.name);
    return n;
  }();
  return names;
}

InputKind input_kind_from_name(const std::string& name) {
  for (const KindName& k : kKinds)
    if (name == k.name) return k.kind;
  return InputKind::automatic;
}

InputKind detect_input_kind(const std::string& path) {
  InputStream file(path);
  return detect_from_bytes(path, file.peek(kDetectBytes));
}

MetadataInput read_metadata_input(const std::string& path, InputKind kind, bool strict,
                                  std::function<void(uint64_t, uint64_t)> progress) {
  const std::string name = path == kStandardInputName ? "standard input" : path;
  std::unique_ptr<InputStream> file;
  try {
    file = std::make_unique<InputStream>(path);
  } catch (const std::runtime_error& e) {
    throw InputError(name + ": cannot read: " + e.what());
  }
  if (progress) file->on_progress(std::move(progress));
  try {
    if (kind == InputKind::automatic) {
      const ByteView head = file->peek(kDetectBytes);
      if (head.size == 0) throw ParseError("", "empty file");
      kind = detect_from_bytes(path, head);
    }
    MetadataInput in = read_as(path, kind, *file, strict);
    in.name = name;
    return in;
  } catch (const ParseError& e) {
    throw InputError(name + ": " + e.what());
  } catch (const std::runtime_error& e) {
    // A read that failed part way (an I/O error, a file cut short).
    throw InputError(name + ": cannot read at byte " + std::to_string(file->position()) + ": " + e.what());
  }
}

MetadataInput read_hex_payload(const std::string& hex) {
  try {
    return single_payload("hex payload", "hex T.35 payload", parse_hex(hex), InputKind::hex);
  } catch (const ParseError& e) {
    throw InputError(std::string("bad hex payload: ") + e.what());
  }
}

}  // namespace velmora_media
