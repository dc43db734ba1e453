/*
 * Converts HDR10 static metadata between option text, HEVC payloads and AV1 bodies, with the
 * structs in HEVC's units as the form in the middle. Text goes through Fields, which consumes it
 * left to right and throws at the first mismatch; bytes go out through put16 and put32, most
 * significant byte first. Only the AV1 mastering display needs rescaling; the other forms copy the
 * fields as they are. Each reader takes the size it expects from what the matching writer produces
 * for a default struct, so a writer's field order and its reader's offsets have to change
 * together.
 */
#include "media/hdr10_static.h"


namespace velmora_media {

namespace {

// HEVC's steps: 0.00002 for chromaticities, 0.0001 cd/m2 for luminance.
constexpr uint64_t kChromaticityStepsPerUnit = 50000;
constexpr uint64_t kLuminanceStepsPerCdm2 = 10000;

// Reads the text's fields one by one.
class Fields {
 public:
  explicit Fields(const std::string& text, const char* what) : text_(text), what_(what) {}

  // At the end of the text, compare sees an empty rest and reports a mismatch, so truncated input
  // fails here too. at_ only moves over characters that matched, so it cannot pass the end.
  void expect(const std::string& literal) {
    if (text_.compare(at_, literal.size(), literal) != 0) fail("expected \"" + literal + "\"");
    at_ += literal.size();
  }
  // Takes plain digits only: a sign or a space is refused, leading zeros pass. Testing the limit
  // after each digit keeps the next multiplication far from overflow, since the callers pass at
  // most UINT32_MAX.
  uint64_t number(uint64_t largest) {
    if (at_ >= text_.size() || text_[at_] < '0' || text_[at_] > '9') fail("expected a number");
    uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      value = value * 10 + static_cast<uint64_t>(text_[at_++] - '0');
      if (value > largest) fail("a number above " + std::to_string(largest));
    }
    return value;
  }
  void end() {
    if (at_ != text_.size()) fail("unexpected text");
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw StaticMetadataError(std::string(what_) + " \"" + text_ + "\": " + why + " at character " +
                              std::to_string(at_ + 1));
  }

 private:
  // Held by reference, so the string must outlive this object.
  const std::string& text_;
  const char* what_;
  size_t at_ = 0;
};

void put16(std::vector<uint8_t>& out, uint64_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& out, uint64_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFFu);
}

// `value` steps of 1/`from` as the nearest number of steps of 1/`to`,
// at most `largest`.
uint64_t rescale(uint64_t value, uint64_t from, uint64_t to, uint64_t largest) {
  // Adding half of `from` before dividing rounds to the nearest step: a chromaticity of 13250
  // becomes (13250 * 65536 + 25000) / 50000 = 17367, and reading that back gives 13250 again. The
  // 64-bit product cannot overflow with values of up to 32 bits and the scales used here.
  const uint64_t scaled = (value * to + from / 2) / from;
  return scaled < largest ? scaled : largest;
}

}  // namespace

MasteringDisplay parse_mastering_display(const std::string& text) {
  Fields f(text, "--mastering-display");
  MasteringDisplay m;
  auto pair = [&f](const char* name, uint16_t* x, uint16_t* y) {
    f.expect(std::string(name) + "(");
    *x = static_cast<uint16_t>(f.number(kChromaticityStepsPerUnit));
    f.expect(",");
    *y = static_cast<uint16_t>(f.number(kChromaticityStepsPerUnit));
    f.expect(")");
  };
  pair("G", &m.green_x, &m.green_y);
  pair("B", &m.blue_x, &m.blue_y);
  pair("R", &m.red_x, &m.red_y);
  pair("WP", &m.white_x, &m.white_y);
  f.expect("L(");
  m.max_luminance = static_cast<uint32_t>(f.number(UINT32_MAX));
  f.expect(",");
  m.min_luminance = static_cast<uint32_t>(f.number(UINT32_MAX));
  f.expect(")");
  f.end();
  // Equal values are refused as well, so L(0,0) fails.
  if (m.max_luminance <= m.min_luminance)
    throw StaticMetadataError("--mastering-display \"" + text + "\": the peak L(max,min) must lie above the black");
  return m;
}

ContentLight parse_content_light(const std::string& text) {
  Fields f(text, "--max-cll");
  ContentLight c;
  c.max_cll = static_cast<uint16_t>(f.number(UINT16_MAX));
  f.expect(",");
  c.max_fall = static_cast<uint16_t>(f.number(UINT16_MAX));
  f.end();
  return c;
}

std::vector<uint8_t> hevc_mastering_display_payload(const MasteringDisplay& m) {
  std::vector<uint8_t> out;
  for (uint16_t v : {m.green_x, m.green_y, m.blue_x, m.blue_y, m.red_x, m.red_y, m.white_x, m.white_y}) put16(out, v);
  put32(out, m.max_luminance);
  put32(out, m.min_luminance);
  return out;
}

std::vector<uint8_t> hevc_content_light_payload(const ContentLight& c) {
  std::vector<uint8_t> out;
  put16(out, c.max_cll);
  put16(out, c.max_fall);
  return out;
}

std::optional<MasteringDisplay> read_hevc_mastering_display(ByteView p) {
  if (p.size != hevc_mastering_display_payload(MasteringDisplay{}).size()) return std::nullopt;
  auto u16 = [&p](size_t at) { return static_cast<uint16_t>((p[at] << 8) | p[at + 1]); };
  auto u32 = [&u16](size_t at) { return static_cast<uint32_t>((uint32_t{u16(at)} << 16) | u16(at + 2)); };
  MasteringDisplay m;
  // The order must follow the writer's: entry i is read from byte 2 * i, which leaves the
  // luminances at 16 and 20.
  uint16_t* fields[] = {&m.green_x, &m.green_y, &m.blue_x, &m.blue_y, &m.red_x, &m.red_y, &m.white_x, &m.white_y};
  for (size_t i = 0; i < 8; ++i) *fields[i] = u16(2 * i);
  m.max_luminance = u32(16);
  m.min_luminance = u32(20);
  return m;
}

std::optional<ContentLight> read_hevc_content_light(ByteView p) {
  if (p.size != hevc_content_light_payload(ContentLight{}).size()) return std::nullopt;
  ContentLight c;
  c.max_cll = static_cast<uint16_t>((p[0] << 8) | p[1]);
  c.max_fall = static_cast<uint16_t>((p[2] << 8) | p[3]);
  return c;
}

std::vector<uint8_t> av1_mastering_display_body(const MasteringDisplay& m) {
  std::vector<uint8_t> out;
  // A chromaticity of 1.0 (50000) scales to 65536, one more than 16 bits hold, so the cap writes
  // 65535.
  auto chroma = [&out](uint16_t v) { put16(out, rescale(v, kChromaticityStepsPerUnit, 1u << 16, UINT16_MAX)); };
  for (uint16_t v : {m.red_x, m.red_y, m.green_x, m.green_y, m.blue_x, m.blue_y, m.white_x, m.white_y}) chroma(v);
  // The maximum has 8 fraction bits and the minimum 14: 10000000 (1000 cd/m2) becomes 256000, and
  // 50 (0.005 cd/m2) becomes 82.
  put32(out, rescale(m.max_luminance, kLuminanceStepsPerCdm2, 1u << 8, UINT32_MAX));
  put32(out, rescale(m.min_luminance, kLuminanceStepsPerCdm2, 1u << 14, UINT32_MAX));
  return out;
}

std::optional<MasteringDisplay> read_av1_mastering_display(ByteView p) {
  if (p.size < av1_mastering_display_body(MasteringDisplay{}).size()) return std::nullopt;
  auto u16 = [&p](size_t at) { return uint64_t{static_cast<uint16_t>((p[at] << 8) | p[at + 1])}; };
  auto u32 = [&u16](size_t at) { return (u16(at) << 16) | u16(at + 2); };
  auto chroma = [&u16](size_t at) {
    return static_cast<uint16_t>(rescale(u16(at), 1u << 16, kChromaticityStepsPerUnit, kChromaticityStepsPerUnit));
  };
  MasteringDisplay m;
  // Red comes first here but green in the HEVC payload, so the two readers cannot share offsets.
  m.red_x = chroma(0);
  m.red_y = chroma(2);
  m.green_x = chroma(4);
  m.green_y = chroma(6);
  m.blue_x = chroma(8);
  m.blue_y = chroma(10);
  m.white_x = chroma(12);
  m.white_y = chroma(14);
  // The largest 24.8 codes exceed 32 bits once counted in 0.0001 cd/m2 steps; the cap applies
  // before the cast, which would otherwise wrap them.
  m.max_luminance = static_cast<uint32_t>(rescale(u32(16), 1u << 8, kLuminanceStepsPerCdm2, UINT32_MAX));
  m.min_luminance = static_cast<uint32_t>(rescale(u32(20), 1u << 14, kLuminanceStepsPerCdm2, UINT32_MAX));
  return m;
}

std::optional<ContentLight> read_av1_content_light(ByteView p) {
  if (p.size < av1_content_light_body(ContentLight{}).size()) return std::nullopt;
  // The HEVC reader insists on exactly 4 bytes, so whatever follows the body is cut off first.
  return read_hevc_content_light(p.sub(0, av1_content_light_body(ContentLight{}).size()));
}

std::vector<uint8_t> av1_content_light_body(const ContentLight& c) { return hevc_content_light_payload(c); }

}  // namespace velmora_media
