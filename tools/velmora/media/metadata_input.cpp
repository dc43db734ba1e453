#include "media/metadata_input.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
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

// What is read of a payload file as a whole: a payload is tens of bytes.
constexpr size_t kPayloadFileLimit = size_t{1} << 20;
// Hex text: read in chunks; a line holds at most a payload's 65535 bytes
// as digits, with room for blanks.
constexpr size_t kHexChunkBytes = 64 * 1024;
constexpr size_t kHexLineLimit = 4 * 65535;
// Enough of the start to tell the kinds apart.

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

// Reads the frames of `file` as `kind` into `sink`, in decoding order,
// and says in `info` what it read.
void read_frames(const std::string& path, InputKind kind, InputStream& file, bool strict, InputInfo& info,
                 const CodedFrameSink& sink) {
  info.kind = kind;
  auto single = [&](const char* description, std::vector<uint8_t> bytes) {
    info.description = description;
    CodedFrame frame;
    frame.payload = std::move(bytes);
    sink(std::move(frame));
  };
  switch (kind) {
    case InputKind::hex: {
      // One payload a line, as encode writes them; blank lines are
      // skipped. Read a line at a time, so that a long file costs no more
      // than its longest line.
      size_t line_number = 0, payloads = 0;
      std::string line;
      auto hand_on = [&]() {
        ++line_number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) return;
        CodedFrame frame;
        try {
          frame.payload = parse_hex(line);
        } catch (const ParseError& e) {
          throw ParseError("as hex text: line " + std::to_string(line_number) +
                               (e.position().empty() ? "" : ", " + e.position()),
                           e.message());
        }
        ++payloads;
        info.description = payloads == 1 ? "hex T.35 payload" : "hex T.35 payloads, one a line";
        sink(std::move(frame));
      };
      uint8_t chunk[kHexChunkBytes];
      for (size_t got; (got = file.read(chunk, sizeof chunk)) > 0;) {
        for (size_t i = 0; i < got; ++i) {
          if (chunk[i] == '\n') {
            hand_on();
            line.clear();
          } else if (line.size() >= kHexLineLimit) {
            throw ParseError("as hex text: line " + std::to_string(line_number + 1),
                             "longer than " + std::to_string(kHexLineLimit) + " characters, more than a payload");
          } else {
            line.push_back(static_cast<char>(chunk[i]));
          }
        }
      }
      hand_on();
      if (payloads == 0) throw ParseError("as hex text", "no hex digits");
      return;
    }
    case InputKind::t35: {
      std::vector<uint8_t> bytes = file.read_rest(kPayloadFileLimit, "a T.35 payload");
      if (bytes.empty()) throw ParseError("", "empty payload file");
      return single("binary T.35 payload", std::move(bytes));
    }
    case InputKind::hevc: {
      info.description = "HEVC Annex B stream";
      HevcAccessUnits units(strict, sink);
      AnnexbStream stream(file);
      NalUnit nal;
      while (stream.next(&nal)) units.add(nal);
      units.finish();
      return;
    }
    case InputKind::av1:
      info.description = "AV1 OBU stream";
      return read_av1_obu_stream(file, strict, sink);
    case InputKind::ivf:
      info.description = "AV1 IVF stream";
      return read_ivf(file, strict, sink);
    case InputKind::container: {
      ContainerFrames opened;
      read_container(file, path, strict, [&](CodedFrame frame) {
        if (info.description.empty()) info.description = opened.format + " container, " + opened.codec;
        sink(std::move(frame));
      }, opened);
      info.description = opened.format + " container, " + opened.codec;
      return;
    }
    case InputKind::json: {
      // Each SceneInfo entry is handed on as soon as it is read.
      check_json_start(file);
      info.description = "HDR10+ JSON metadata";
      info.from_json = true;
      size_t entries = 0;
      const JsonInfo json = read_hdr10plus_json(file, [&](const JsonFrame& entry) {
        CodedFrame frame;
        try {
          frame.payload = encode_t35_payload(entry.record);
        } catch (const EncodeError& e) {
          throw ParseError("SceneInfo[" + std::to_string(entries) + "]", e.what());
        }
        frame.scene_id = entry.scene_id;
        ++entries;
        sink(std::move(frame));
      });
      info.json_profile = json.profile;
      return;
    }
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

InputKind detect_input_kind(const std::string& path, ByteView head) { return detect_from_bytes(path, head); }

InputKind detect_input_kind(const std::string& path) {
  try {
    InputStream file(path);
    return detect_from_bytes(path, file.peek(kDetectBytes));
  } catch (const InputError&) {
    throw;
  } catch (const ParseError& e) {
    throw InputError(input_name(path) + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw InputError(input_name(path) + ": cannot read: " + e.what());
  }
}

namespace {

// Opens `path`, tells its kind when `kind` is automatic, and runs `read`
// on it with the kind; errors come out as InputError naming the input.
template <typename Read>
void read_input(const std::string& path, InputKind kind, std::function<void(uint64_t, uint64_t)> progress,
                const Read& read) {
  const std::string name = input_name(path);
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
    read(*file, kind);
  } catch (const ParseError& e) {
    throw InputError(name + ": " + e.what());
  } catch (const std::runtime_error& e) {
    // A read that failed part way (an I/O error, a file cut short).
    throw InputError(name + ": cannot read at byte " + std::to_string(file->position()) + ": " + e.what());
  }
}

}  // namespace

std::string read_small_input(const std::string& path, size_t limit, const std::string& what) {
  const std::string name = input_name(path);
  try {
    InputStream in(path);
    const std::vector<uint8_t> bytes = in.read_rest(limit, what);
    return std::string(bytes.begin(), bytes.end());
  } catch (const ParseError& e) {
    throw InputError(name + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw InputError("cannot read " + name + ": " + e.what());
  }
}

std::string input_name(const std::string& path) { return path == kStandardInputName ? "standard input" : path; }

namespace {

// The window's frames kept whole, for the commands that look back or ahead.
// Payloads go into the store in decoding order: one the window hands on
// ahead of an earlier one waits (never longer than the window's depth).
class TimelineCollector : public FrameSink {
 public:
  std::vector<uint32_t> json_scene_ids;  // JSON inputs: each frame's SceneId

  void frame(const StreamFrame& f) override {
    TimelineFrame frame;
    frame.decode_index = static_cast<uint32_t>(f.decoded) & 0x7FFFFFFFu;
    frame.carried = f.carried;
    if (f.payload) {
      frame.payload = f.payload->index;
      store(*f.payload);
    }
    timeline.frames.push_back(frame);
    if (f.scene_id) json_scene_ids.push_back(*f.scene_id);
    take(f, f.number);
  }
  void hidden(const StreamFrame& f) override { take(f, kNotShown); }
  void unshown_payload(const StreamPayload& p) override { store(p); }
  MetadataTimeline finish() {
    for (auto& [index, bytes] : waiting_) timeline.payloads.push_back(std::move(bytes));
    waiting_.clear();
    return std::move(timeline);
  }

 private:
  void take(const StreamFrame& f, size_t number) {
    timeline.ignored_payloads += f.ignored_payloads;
    for (const InputDamage& d : f.damage) timeline.damage.push_back({number, d});
    for (const auto& [position, bytes] : f.other_payloads) timeline.other_payloads.push_back({number, position, bytes});
  }
  void store(const StreamPayload& p) {
    if (p.index < timeline.payloads.size() || waiting_.count(p.index) > 0) return;
    waiting_.emplace(p.index, p.bytes);
    while (!waiting_.empty() && waiting_.begin()->first == timeline.payloads.size()) {
      timeline.payloads.push_back(std::move(waiting_.begin()->second));
      waiting_.erase(waiting_.begin());
    }
  }

  MetadataTimeline timeline;
  std::map<size_t, std::vector<uint8_t>> waiting_;
};

}  // namespace

namespace {

MetadataInput collected(InputInfo info, TimelineCollector& frames) {
  MetadataInput in;
  in.info = std::move(info);
  in.json_scene_ids = std::move(frames.json_scene_ids);
  in.timeline = frames.finish();
  return in;
}

}  // namespace

MetadataInput read_metadata_input(const std::string& path, InputKind kind, bool strict,
                                  std::function<void(uint64_t, uint64_t)> progress) {
  TimelineCollector frames;
  PresentationWindow window(frames);
  InputInfo info = stream_metadata_input(path, kind, strict, window, std::move(progress));
  return collected(std::move(info), frames);
}

namespace {

// What the window's sink throws (a command's own error, StopReading) goes
// past the reader's handling of its own errors, as it was thrown.
struct SinkFailed {
  std::exception_ptr error;
};

// Hands `frame` on, and on to the end, the window (when `frame` is empty);
// true when the sink asked to stop.
template <typename Step>
bool through_sink(const Step& step) {
  try {
    step();
  } catch (const StopReading&) {
    return true;
  } catch (const SinkFailed&) {
    throw;
  } catch (...) {
    throw SinkFailed{std::current_exception()};
  }
  return false;
}

}  // namespace

InputInfo stream_metadata_input(const std::string& path, InputKind kind, bool strict, PresentationWindow& window,
                                std::function<void(uint64_t, uint64_t)> progress) {
  InputInfo info;
  info.name = input_name(path);
  struct Stopped {};
  try {
    read_input(path, kind, std::move(progress), [&](InputStream& file, InputKind k) {
      read_frames(path, k, file, strict, info, [&window](CodedFrame frame) {
        if (through_sink([&] { window.add(std::move(frame)); })) throw Stopped{};
      });
    });
    through_sink([&] { window.finish(); });
  } catch (const Stopped&) {
  } catch (const SinkFailed& e) {
    std::rethrow_exception(e.error);
  }
  return info;
}

InputInfo stream_hex_payload(const std::string& hex, PresentationWindow& window) {
  InputInfo info;
  info.name = "hex payload";
  info.kind = InputKind::hex;
  info.description = "hex T.35 payload";
  CodedFrame frame;
  try {
    frame.payload = parse_hex(hex);
  } catch (const ParseError& e) {
    throw InputError(std::string("bad hex payload: ") + e.what());
  }
  try {
    window.add(std::move(frame));
    window.finish();
  } catch (const StopReading&) {
  }
  return info;
}

MetadataInput read_hex_payload(const std::string& hex) {
  TimelineCollector frames;
  PresentationWindow window(frames);
  InputInfo info = stream_hex_payload(hex, window);
  return collected(std::move(info), frames);
}

}  // namespace velmora_media
