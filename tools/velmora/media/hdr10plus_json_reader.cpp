#include "media/hdr10plus_json_reader.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "media/hdr10plus_t35.h"
#include "media/json_byte_source.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

using nlohmann::json;

// "[json.exception.out_of_range.406] number overflow ..." without the
// bracketed name.
std::string without_prefix(const std::string& what) {
  const size_t close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

// The parser quotes the token it stopped in ("last read: '...'"), which
// may be a string of a megabyte: a message keeps its start and its end.
std::string shortened(const std::string& explanation) {
  constexpr size_t kHead = 160, kTail = 60;
  if (explanation.size() <= kHead + kTail + 5) return explanation;
  return explanation.substr(0, kHead) + " ... " + explanation.substr(explanation.size() - kTail);
}

const json& member(const json& object, const char* key, const std::string& path) {
  if (!object.is_object()) throw ParseError(path, "expected an object");
  const auto it = object.find(key);
  if (it == object.end()) throw ParseError(path + "." + key, "missing");
  return *it;
}

// Where a value stands ("SceneInfo[3].LuminanceParameters" and "MaxScl",
// element 2), spelled out only for a message: most entries have none.
struct Where {
  static constexpr size_t kNoIndex = ~size_t{0};
  const std::string& parent;
  const char* key;
  size_t index = kNoIndex;

  std::string text() const {
    std::string out = parent + "." + key;
    if (index != kNoIndex) out += "[" + std::to_string(index) + "]";
    return out;
  }
};

// An unsigned integer of at most `bits` bits.
uint32_t code(const json& value, unsigned bits, const Where& at) {
  const uint64_t limit = uint64_t{1} << bits;
  // JSON writes a whole number more ways than one: -0, and with a fraction
  // or an exponent (400.0, 4e2); each is that number.
  if (value.is_number_float()) {
    const double v = value.get<double>();
    if (std::isfinite(v) && v == std::floor(v) && v >= 0.0 && v < static_cast<double>(limit))
      return static_cast<uint32_t>(v);
    if (!std::isfinite(v) || v != std::floor(v)) throw ParseError(at.text(), "expected a whole number, not " + value.dump());
  } else if (!value.is_number_integer()) {
    throw ParseError(at.text(), "expected a whole number");
  } else if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v < limit) return static_cast<uint32_t>(v);
  } else if (value.get<int64_t>() == 0) {
    return 0;  // -0
  }
  throw ParseError(at.text(), value.dump() + " is outside 0.." + std::to_string((uint64_t{1} << bits) - 1));
}

// The member `key` of `object`, a code.
uint32_t code_of(const json& object, const char* key, unsigned bits, const std::string& parent) {
  return code(member(object, key, parent), bits, Where{parent, key});
}

std::vector<uint32_t> codes_of(const json& object, const char* key, unsigned bits, size_t max_count,
                               const std::string& parent) {
  const json& value = member(object, key, parent);
  if (!value.is_array()) throw ParseError(Where{parent, key}.text(), "expected an array");
  if (value.size() > max_count)
    throw ParseError(Where{parent, key}.text(), std::to_string(value.size()) + " entries, at most " +
                                                    std::to_string(max_count) + " allowed");
  std::vector<uint32_t> out;
  for (size_t i = 0; i < value.size(); ++i) out.push_back(code(value[i], bits, Where{parent, key, i}));
  return out;
}

uint32_t index_or_zero(const json& scene, const char* key, const std::string& path) {
  const auto it = scene.find(key);
  return it == scene.end() ? 0 : code(*it, 32, Where{path, key});
}

JsonFrame parse_scene(const json& scene, const std::string& path) {
  JsonFrame frame;
  HDR10PlusParsedMetaData& m = frame.record;
  m = blank_hdr10plus_record();

  const uint32_t windows = code_of(scene, "NumberOfWindows", 2, path);
  if (windows != 1)
    throw ParseError(path + ".NumberOfWindows",
                     std::to_string(windows) + ": this layout describes exactly one window");
  m.num_windows = 1;
  m.targeted_system_display_maximum_luminance = code_of(scene, "TargetedSystemDisplayMaximumLuminance", 27, path);

  const std::string lp_path = path + ".LuminanceParameters";
  const json& lp = member(scene, "LuminanceParameters", path);
  const std::vector<uint32_t> maxscl = codes_of(lp, "MaxScl", 17, 3, lp_path);
  if (maxscl.size() != 3) throw ParseError(lp_path + ".MaxScl", "expected 3 values (R, G, B)");
  for (unsigned c = 0; c < 3; ++c) m.maxscl[0][c] = maxscl[c];
  m.average_maxrgb[0] = code_of(lp, "AverageRGB", 17, lp_path);

  const std::string ld_path = lp_path + ".LuminanceDistributions";
  const json& ld = member(lp, "LuminanceDistributions", lp_path);
  const std::vector<uint32_t> percentages = codes_of(ld, "DistributionIndex", 7, 15, ld_path);
  const std::vector<uint32_t> percentiles = codes_of(ld, "DistributionValues", 17, 15, ld_path);
  if (percentages.size() != percentiles.size())
    throw ParseError(ld_path, "DistributionIndex has " + std::to_string(percentages.size()) +
                                  " entries, DistributionValues " + std::to_string(percentiles.size()));
  m.num_distribution_maxrgb_percentiles[0] = static_cast<uint8_t>(percentages.size());
  for (size_t i = 0; i < percentages.size(); ++i) {
    m.distribution_maxrgb_percentages[0][i] = static_cast<uint8_t>(percentages[i]);
    m.distribution_maxrgb_percentiles[0][i] = percentiles[i];
  }

  const auto curve = scene.find("BezierCurveData");
  if (curve != scene.end()) {
    const std::string bc_path = path + ".BezierCurveData";
    m.tone_mapping_flag[0] = 1;
    m.knee_point_x[0] = static_cast<uint16_t>(code_of(*curve, "KneePointX", 12, bc_path));
    m.knee_point_y[0] = static_cast<uint16_t>(code_of(*curve, "KneePointY", 12, bc_path));
    const std::vector<uint32_t> anchors = codes_of(*curve, "Anchors", 10, 15, bc_path);
    m.num_bezier_curve_anchors[0] = static_cast<uint8_t>(anchors.size());
    for (size_t i = 0; i < anchors.size(); ++i) m.bezier_curve_anchors[0][i] = static_cast<uint16_t>(anchors[i]);
  }

  frame.scene_id = index_or_zero(scene, "SceneId", path);
  frame.scene_frame_index = index_or_zero(scene, "SceneFrameIndex", path);
  frame.sequence_frame_index = index_or_zero(scene, "SequenceFrameIndex", path);
  return frame;
}

void read_info(const json& info, JsonInfo* out) {
  // Anything but an object is no JSONInfo of this layout, and ignored.
  if (!info.is_object()) return;
  auto text = [&info](const char* key) {
    const auto it = info.find(key);
    if (it == info.end()) return std::string();
    if (!it->is_string()) throw ParseError(std::string("JSONInfo.") + key, "expected a string");
    return it->get<std::string>();
  };
  out->profile = text("HDR10plusProfile");
  out->version = text("Version");
}

// One value of the document built in memory from the parser's events: a
// SceneInfo entry or JSONInfo.
class ValueBuilder {
 public:
  bool done() const { return done_; }
  json& value() { return root_; }
  void reset() {
    root_ = json();
    open_.clear();
    slot_ = nullptr;
    done_ = false;
  }
  void scalar(json v) { *place() = std::move(v); done_ = open_.empty(); }
  void open(json::value_t type) { open_.push_back(place()); *open_.back() = json(type); }
  void close() {
    open_.pop_back();
    done_ = open_.empty();
  }
  // False for a key the innermost object holds already: which of the two
  // is meant cannot be told, so the document is refused.
  bool key(const std::string& k) {
    json& object = *open_.back();
    if (object.contains(k)) return false;
    slot_ = &object[k];
    return true;
  }

 private:
  // Where the next value goes: the root, the slot of the last key, or the
  // end of the innermost open array.
  json* place() {
    if (open_.empty()) return &root_;
    json& container = *open_.back();
    if (container.is_array()) {
      container.push_back(json());
      return &container.back();
    }
    return slot_;
  }

  json root_;
  std::vector<json*> open_;  // the open objects and arrays, outermost first
  json* slot_ = nullptr;
  bool done_ = false;
};

// Follows the document's outline: the top-level object, its SceneInfo
// array (each element built as a value, then read as a frame), its
// JSONInfo (built and kept); everything else is passed over as it streams.
class LayoutReader : public nlohmann::json_sax<json> {
 public:
  LayoutReader(JsonByteSource& source, const std::function<void(const JsonFrame&)>& on_frame)
      : source_(source), on_frame_(on_frame) {}

  const JsonInfo& info() const { return info_; }
  bool saw_scenes() const { return saw_scenes_; }

  bool null() override { return scalar(json(nullptr)); }
  bool boolean(bool v) override { return scalar(json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
  bool string(string_t& v) override { return scalar(json(std::move(v))); }
  bool binary(binary_t& v) override { return scalar(json(std::move(v))); }
  bool start_object(std::size_t) override { return open(json::value_t::object); }
  bool start_array(std::size_t) override { return open(json::value_t::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    token_ended();
    if (capture_ != Capture::none) {
      if (!value_.key(k)) throw ParseError(capture_path(), "the key \"" + k + "\" comes twice in one object");
    } else if (depth_ == 1)
      top_key_ = k;
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) override {
    const std::string what = e.what();
    if (const auto* syntax = dynamic_cast<const nlohmann::detail::parse_error*>(&e)) {
      // The position is just past the byte that could not be read. The
      // library's message starts with the position ("...parse error at
      // line 1, column 4: "); keep what follows, which may itself hold
      // ": " ("...; last read: 'x'").
      const size_t colon = what.find(": ");
      throw ParseError(source_.line_column(syntax->byte > 0 ? syntax->byte - 1 : 0),
                       "invalid JSON: " + shortened(colon == std::string::npos ? what : what.substr(colon + 2)));
    }
    // A number outside double range: the position is just past it.
    throw ParseError(source_.line_column(position >= token.size() ? position - token.size() : 0),
                     "invalid JSON: " + shortened(without_prefix(what)));
  }

 private:
  enum class Capture { none, entry, info };

  bool scalar(json v) {
    token_ended();
    if (capture_ == Capture::none) begin_value(v.type());
    if (capture_ != Capture::none) {
      value_.scalar(std::move(v));
      if (value_.done()) end_capture();
    }
    return true;
  }
  bool open(json::value_t type) {
    token_ended();
    if (capture_ == Capture::none) begin_value(type);
    if (capture_ != Capture::none) value_.open(type);
    ++depth_;
    return true;
  }
  bool close() {
    token_ended();
    --depth_;
    if (capture_ != Capture::none) {
      value_.close();
      if (value_.done()) end_capture();
    } else if (in_scenes_ && depth_ == 1) {
      in_scenes_ = false;
    }
    return true;
  }

  // A value starts outside any built value: decide what it is.
  void begin_value(json::value_t type) {
    if (depth_ == 0) {
      if (type != json::value_t::object) throw ParseError("top level", "expected an object with SceneInfo");
    } else if (depth_ == 1 && top_key_ == "SceneInfo") {
      // Its entries went on as they came: a second array cannot replace
      // them, as a later key replaces an earlier one elsewhere.
      if (saw_scenes_) throw ParseError("SceneInfo", "a second SceneInfo; the file may hold one");
      if (type != json::value_t::array) throw ParseError("SceneInfo", "expected an array");
      saw_scenes_ = true;
      in_scenes_ = true;
    } else if (depth_ == 1 && top_key_ == "JSONInfo") {
      start_capture(Capture::info);
    } else if (depth_ == 2 && in_scenes_) {
      start_capture(Capture::entry);
    }
  }
  void start_capture(Capture what) {
    capture_ = what;
    capture_start_ = source_.offset();
  }
  std::string capture_path() const {
    return capture_ == Capture::info ? "JSONInfo" : "SceneInfo[" + std::to_string(entries_) + "]";
  }
  void end_capture() {
    if (capture_ == Capture::info) {
      read_info(value_.value(), &info_);
    } else {
      on_frame_(parse_scene(value_.value(), capture_path()));
      ++entries_;
    }
    capture_ = Capture::none;
    value_.reset();
  }

  // Each event ends a token; a value being built is bounded as a whole.
  void token_ended() {
    source_.mark();
    if (capture_ != Capture::none && source_.offset() - capture_start_ > kJsonEntryLimit)
      throw ParseError(capture_path(), "more than " + std::to_string(kJsonEntryLimit >> 10) + " KiB in one entry");
  }

  JsonByteSource& source_;
  const std::function<void(const JsonFrame&)>& on_frame_;
  JsonInfo info_;
  size_t depth_ = 0;  // open objects and arrays
  std::string top_key_;  // the last key of the top-level object
  bool in_scenes_ = false, saw_scenes_ = false;
  Capture capture_ = Capture::none;
  uint64_t capture_start_ = 0;
  size_t entries_ = 0;
  ValueBuilder value_;
};

}  // namespace

JsonInfo read_hdr10plus_json(InputStream& in, const std::function<void(const JsonFrame&)>& on_frame,
                             size_t chunk_bytes) {
  JsonByteSource source(in, chunk_bytes, kJsonTokenLimit);
  std::istream text(&source);
  LayoutReader reader(source, on_frame);
  json::sax_parse(text, &reader);
  // After the parse, so that text after the document is refused first.
  if (!reader.saw_scenes()) throw ParseError("top level.SceneInfo", "missing");
  return reader.info();
}

}  // namespace velmora_media
