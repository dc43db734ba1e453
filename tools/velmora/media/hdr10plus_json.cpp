#include "media/hdr10plus_json.h"

#include <cstring>
#include <sstream>
#include <nlohmann/json.hpp>

#include "media/indented_text.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// "line L, column C" of byte offset `byte` (1-based, as editors count).
std::string line_column(const std::string& text, size_t byte) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Reads a document only to learn where it stops being readable.
struct ErrorPosition : nlohmann::json_sax<json> {
  size_t byte = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception&) override {
    // The position is just past the token.
    byte = position >= token.size() ? position - token.size() : 0;
    return false;
  }
};

// "[json.exception.out_of_range.406] number overflow ..." without the
// bracketed name.
std::string without_prefix(const std::string& what) {
  const size_t close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

const json& member(const json& object, const char* key, const std::string& path) {
  if (!object.is_object()) throw ParseError(path, "expected an object");
  const auto it = object.find(key);
  if (it == object.end()) throw ParseError(path + "." + key, "missing");
  return *it;
}

// An unsigned integer of at most `bits` bits.
uint32_t code(const json& value, unsigned bits, const std::string& path) {
  if (!value.is_number_integer()) throw ParseError(path, "expected a whole number");
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v < (uint64_t{1} << bits)) return static_cast<uint32_t>(v);
  }
  throw ParseError(path, value.dump() + " is outside 0.." + std::to_string((uint64_t{1} << bits) - 1));
}

std::vector<uint32_t> codes(const json& value, unsigned bits, size_t max_count, const std::string& path) {
  if (!value.is_array()) throw ParseError(path, "expected an array");
  if (value.size() > max_count)
    throw ParseError(path, std::to_string(value.size()) + " entries, at most " +
                               std::to_string(max_count) + " allowed");
  std::vector<uint32_t> out;
  for (size_t i = 0; i < value.size(); ++i)
    out.push_back(code(value[i], bits, path + "[" + std::to_string(i) + "]"));
  return out;
}

uint32_t index_or_zero(const json& scene, const char* key, const std::string& path) {
  const auto it = scene.find(key);
  return it == scene.end() ? 0 : code(*it, 32, path + "." + key);
}

JsonFrame parse_scene(const json& scene, const std::string& path) {
  JsonFrame frame;
  HDR10PlusParsedMetaData& m = frame.record;
  std::memset(&m, 0, sizeof m);
  m.itu_t_t35_country_code = 0xB5;
  m.itu_t_t35_terminal_provider_code = 0x003C;
  m.itu_t_t35_terminal_provider_oriented_code = 0x0001;
  m.application_identifier = 4;
  m.application_version = 1;

  const uint32_t windows = code(member(scene, "NumberOfWindows", path), 2, path + ".NumberOfWindows");
  if (windows != 1)
    throw ParseError(path + ".NumberOfWindows",
                     std::to_string(windows) + ": this layout describes exactly one window");
  m.num_windows = 1;
  m.targeted_system_display_maximum_luminance =
      code(member(scene, "TargetedSystemDisplayMaximumLuminance", path), 27,
           path + ".TargetedSystemDisplayMaximumLuminance");

  const std::string lp_path = path + ".LuminanceParameters";
  const json& lp = member(scene, "LuminanceParameters", path);
  const std::vector<uint32_t> maxscl = codes(member(lp, "MaxScl", lp_path), 17, 3, lp_path + ".MaxScl");
  if (maxscl.size() != 3) throw ParseError(lp_path + ".MaxScl", "expected 3 values (R, G, B)");
  for (unsigned c = 0; c < 3; ++c) m.maxscl[0][c] = maxscl[c];
  m.average_maxrgb[0] = code(member(lp, "AverageRGB", lp_path), 17, lp_path + ".AverageRGB");

  const std::string ld_path = lp_path + ".LuminanceDistributions";
  const json& ld = member(lp, "LuminanceDistributions", lp_path);
  const std::vector<uint32_t> percentages =
      codes(member(ld, "DistributionIndex", ld_path), 7, 15, ld_path + ".DistributionIndex");
  const std::vector<uint32_t> percentiles =
      codes(member(ld, "DistributionValues", ld_path), 17, 15, ld_path + ".DistributionValues");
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
    m.knee_point_x[0] = static_cast<uint16_t>(code(member(*curve, "KneePointX", bc_path), 12, bc_path + ".KneePointX"));
    m.knee_point_y[0] = static_cast<uint16_t>(code(member(*curve, "KneePointY", bc_path), 12, bc_path + ".KneePointY"));
    const std::vector<uint32_t> anchors = codes(member(*curve, "Anchors", bc_path), 10, 15, bc_path + ".Anchors");
    m.num_bezier_curve_anchors[0] = static_cast<uint8_t>(anchors.size());
    for (size_t i = 0; i < anchors.size(); ++i) m.bezier_curve_anchors[0][i] = static_cast<uint16_t>(anchors[i]);
  }

  frame.scene_id = index_or_zero(scene, "SceneId", path);
  frame.scene_frame_index = index_or_zero(scene, "SceneFrameIndex", path);
  frame.sequence_frame_index = index_or_zero(scene, "SequenceFrameIndex", path);
  return frame;
}

}  // namespace

JsonMetadata parse_hdr10plus_json(const std::string& text) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    // The library's message repeats the position; keep its explanation.
    std::string what = e.what();
    const size_t colon = what.rfind(": ");
    throw ParseError(line_column(text, e.byte > 0 ? e.byte - 1 : 0),
                     "invalid JSON: " + (colon == std::string::npos ? what : what.substr(colon + 2)));
  } catch (const json::exception& e) {
    // A number outside double range: the parser's exception has no
    // position, its event reader does.
    ErrorPosition where;
    json::sax_parse(text, &where);
    throw ParseError(line_column(text, where.byte), std::string("invalid JSON: ") + without_prefix(e.what()));
  }
  JsonMetadata out;
  if (!doc.is_object()) throw ParseError("top level", "expected an object with SceneInfo");
  const auto info = doc.find("JSONInfo");
  if (info != doc.end() && info->is_object()) {
    out.profile = info->value("HDR10plusProfile", "");
    out.version = info->value("Version", "");
  }
  const json& scenes = member(doc, "SceneInfo", "top level");
  if (!scenes.is_array()) throw ParseError("SceneInfo", "expected an array");
  for (size_t i = 0; i < scenes.size(); ++i)
    out.frames.push_back(parse_scene(scenes[i], "SceneInfo[" + std::to_string(i) + "]"));
  return out;
}

namespace {

ordered_json scene_json(const JsonFrameOut& frame) {
  const HDR10PlusParsedMetaData& m = *frame.record;
  ordered_json scene;
  if (uses_curve(m)) {
    ordered_json anchors = ordered_json::array();
    for (unsigned i = 0; i < m.num_bezier_curve_anchors[0] && i < 15; ++i) anchors.push_back(m.bezier_curve_anchors[0][i]);
    scene["BezierCurveData"] = {{"Anchors", anchors}, {"KneePointX", m.knee_point_x[0]}, {"KneePointY", m.knee_point_y[0]}};
  }
  ordered_json index = ordered_json::array(), values = ordered_json::array();
  const unsigned count = m.num_windows > 0 ? m.num_distribution_maxrgb_percentiles[0] : 0;
  for (unsigned i = 0; i < count && i < 15; ++i) {
    index.push_back(m.distribution_maxrgb_percentages[0][i]);
    values.push_back(m.distribution_maxrgb_percentiles[0][i]);
  }
  const bool window0 = m.num_windows > 0;
  scene["LuminanceParameters"] = {
      {"AverageRGB", window0 ? m.average_maxrgb[0] : 0},
      {"LuminanceDistributions", {{"DistributionIndex", index}, {"DistributionValues", values}}},
      {"MaxScl", window0 ? ordered_json{m.maxscl[0][0], m.maxscl[0][1], m.maxscl[0][2]} : ordered_json{0, 0, 0}}};
  scene["NumberOfWindows"] = 1;
  scene["TargetedSystemDisplayMaximumLuminance"] = m.targeted_system_display_maximum_luminance;
  scene["SceneFrameIndex"] = frame.scene_frame_index;
  scene["SceneId"] = frame.scene_id;
  scene["SequenceFrameIndex"] = frame.sequence_frame_index;
  return scene;
}

}  // namespace

bool uses_curve(const HDR10PlusParsedMetaData& m) { return m.num_windows > 0 && m.tone_mapping_flag[0]; }

Hdr10PlusJsonWriter::Hdr10PlusJsonWriter(std::ostream& out, bool curve, std::string tool, std::string tool_version)
    : out_(out), tool_(std::move(tool)), tool_version_(std::move(tool_version)) {
  const ordered_json info = {{"HDR10plusProfile", curve ? "B" : "A"}, {"Version", "1.0"}};
  out_ << "{\n  \"JSONInfo\": " << indented(info.dump(2), 2) << ",\n  \"SceneInfo\": [";
}

void Hdr10PlusJsonWriter::add(const JsonFrameOut& frame) {
  out_ << (frames_ == 0 ? "\n    " : ",\n    ") << indented(scene_json(frame).dump(2), 4);
  if (frames_ == 0 || frame.scene_id != last_scene_) {
    first_frames_.push_back(static_cast<uint32_t>(frames_));
    frame_counts_.push_back(0);
  }
  ++frame_counts_.back();
  last_scene_ = frame.scene_id;
  ++frames_;
}

void Hdr10PlusJsonWriter::finish() {
  const ordered_json summary = {{"SceneFirstFrameIndex", first_frames_}, {"SceneFrameNumbers", frame_counts_}};
  const ordered_json tool = {{"Tool", tool_}, {"Version", tool_version_}};
  out_ << (frames_ == 0 ? "]" : "\n  ]") << ",\n  \"SceneInfoSummary\": " << indented(summary.dump(2), 2)
       << ",\n  \"ToolInfo\": " << indented(tool.dump(2), 2) << "\n}\n";
}

std::string write_hdr10plus_json(const std::vector<JsonFrameOut>& frames, const std::string& tool,
                                 const std::string& tool_version) {
  bool curve = false;
  for (const JsonFrameOut& f : frames) curve = curve || uses_curve(*f.record);
  std::ostringstream out;
  Hdr10PlusJsonWriter writer(out, curve, tool, tool_version);
  for (const JsonFrameOut& f : frames) writer.add(f);
  writer.finish();
  return out.str();
}

std::vector<std::string> json_losses(const HDR10PlusParsedMetaData& m) {
  std::vector<std::string> lost;
  auto note = [&](const std::string& what) { lost.push_back(what); };
  if (m.itu_t_t35_country_code != 0xB5 || m.itu_t_t35_terminal_provider_code != 0x003C ||
      m.itu_t_t35_terminal_provider_oriented_code != 0x0001 || m.application_identifier != 4)
    note("T.35 header codes are not HDR10+: written as HDR10+");
  if (m.application_version != 1)
    note("application_version " + std::to_string(m.application_version) + ": written as 1");
  if (m.num_windows != 1)
    note("num_windows " + std::to_string(m.num_windows) + ": written as one window" +
         (m.num_windows == 0 ? " of zeros" : ", window 0 only"));
  if (m.targeted_system_display_actual_peak_luminance_flag)
    note("targeted_system_display_actual_peak_luminance matrix: dropped");
  if (m.num_windows > 0 && m.fraction_bright_pixels[0] != 0)
    note("fraction_bright_pixels " + std::to_string(m.fraction_bright_pixels[0]) + ": dropped");
  if (m.mastering_display_actual_peak_luminance_flag)
    note("mastering_display_actual_peak_luminance matrix: dropped");
  if (m.num_windows > 0 && m.color_saturation_mapping_flag[0])
    note("color_saturation_weight " + std::to_string(m.color_saturation_weight[0]) + ": dropped");
  return lost;
}

}  // namespace velmora_media
