#include "media/av1_stream.h"

#include <limits>
#include <optional>
#include <string>

#include "media/av1_obu.h"
#include "media/parse_error.h"

namespace velmora_media {

namespace {

// Metadata OBUs up to this size are read; an HDR10+ one is far smaller,
// so a larger one is skipped as not HDR10+.
constexpr uint64_t kLargestMetadataObu = 65536;
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

// The OBUs of a run of the stream: to its end, or `length` bytes. Offsets
// count from the run's start.
class ObuRun {
 public:
  ObuRun(InputStream& in, uint64_t length) : in_(in), length_(length) {}

  // The next OBU's header, or false at the end of the run. Throws
  // ParseError "OBU at byte N".
  bool next(unsigned* type, uint64_t* offset) {
    if (used_ == length_) return false;
    uint8_t header = 0;
    if (!take(&header)) return false;
    start_ = used_ - 1;
    *offset = start_;
    if ((header & 0x80u) != 0) fail("forbidden bit set");
    *type = (header >> 3) & 0x0Fu;
    uint8_t extension = 0;
    if ((header & 0x04u) != 0 && !take(&extension)) fail("extension header runs past the end");
    if ((header & 0x02u) == 0) {
      size_ = kNoLimit;  // to the end of the run
      return true;
    }
    size_ = 0;
    for (unsigned i = 0;; ++i) {
      uint8_t byte = 0;
      if (i == 8 || !take(&byte)) fail("malformed or truncated obu_size");
      size_ |= uint64_t{byte & 0x7Fu} << (7 * i);
      if ((byte & 0x80u) == 0) break;
    }
    if (size_ > UINT32_MAX) fail("malformed or truncated obu_size");
    if (length_ != kNoLimit && size_ > length_ - used_) too_long(length_ - used_);
    return true;
  }

  // The OBU's payload, when it is at most `limit` bytes; else skips it
  // and gives false.
  bool payload(uint64_t limit, std::vector<uint8_t>* bytes) {
    const uint64_t left = length_ == kNoLimit ? kNoLimit : length_ - used_;
    const uint64_t want = size_ == kNoLimit ? left : size_;
    if (want <= limit) {
      bytes->resize(static_cast<size_t>(want));
      const size_t got = in_.read(bytes->data(), bytes->size());
      used_ += got;
      if (got < want && size_ != kNoLimit) too_long(got);
      bytes->resize(got);
      return true;
    }
    skip();
    return false;
  }

  // The first byte of the OBU's payload, if it has one; skip() then skips
  // the rest.
  int leading_byte() {
    if (size_ == 0) return -1;
    uint8_t byte = 0;
    if (!take(&byte)) return -1;
    if (size_ != kNoLimit) --size_;
    return byte;
  }

  // Bytes of the run consumed so far.
  uint64_t used() const { return used_; }

  void skip() {
    const uint64_t want = size_ == kNoLimit ? (length_ == kNoLimit ? kNoLimit : length_ - used_) : size_;
    const uint64_t got = in_.skip(want);
    used_ += got;
    if (got < want && size_ != kNoLimit) too_long(got);
  }

 private:
  bool take(uint8_t* byte) {
    if (used_ == length_ || in_.read(byte, 1) != 1) return false;
    ++used_;
    return true;
  }
  [[noreturn]] void fail(const std::string& message) const {
    throw ParseError("OBU at byte " + std::to_string(start_), message);
  }
  [[noreturn]] void too_long(uint64_t left) const {
    fail("obu_size " + std::to_string(size_) + " exceeds the " + std::to_string(left) + " bytes left");
  }

  InputStream& in_;
  uint64_t length_;
  uint64_t used_ = 0;
  uint64_t start_ = 0;
  uint64_t size_ = 0;
};

// Takes the OBU's payload into `frame` when it is HDR10+ metadata, and
// tells the observer where the OBU lay. `base` is the run's file offset.
void take_obu(ObuRun& run, unsigned type, uint64_t base, uint64_t offset, CodedFrame* frame,
              std::vector<uint8_t>* scratch, const ObuObserver& observer) {
  ObuPlace place;
  if (observer && obu_leads_with_frame_bits(type)) place.leading_byte = run.leading_byte();
  if (type != av1_obu_type::kMetadata || !run.payload(kLargestMetadataObu, scratch)) {
    if (type != av1_obu_type::kMetadata) run.skip();
  } else {
    const Obu obu{type, 0, ByteView(*scratch)};
    size_t at = 0;
    if (!read_leb128(obu.payload, &at, &place.metadata_type)) place.metadata_type = 0;
    auto t35 = hdr10plus_from_obu(obu);
    place.hdr10plus = t35.has_value();
    if (t35) take_payload(*frame, std::move(*t35), base + offset);
  }
  if (!observer) return;
  place.unit = frame->position;
  place.type = type;
  place.offset = base + offset;
  place.end = base + run.used();
  observer(place);
}

// A unit the file ends inside: no decoder shows it; its damage says so.
void cut_unit(CodedFrame& unit, const std::string& where) {
  unit.shown = false;
  unit.damage.push_back({unit.position, where + ": the file ends inside this temporal unit"});
}

uint32_t le(const uint8_t* b, unsigned bytes) {
  uint32_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value |= uint32_t{b[i]} << (8 * i);
  return value;
}

}  // namespace

void read_av1_obu_stream(InputStream& in, bool strict, const CodedFrameSink& sink, const ObuObserver& observer) {
  const uint64_t base = in.position();
  ObuRun run(in, kNoLimit);
  // The unit being read, handed on when the next one begins.
  std::optional<CodedFrame> unit;
  std::vector<uint8_t> scratch;
  unsigned type = 0;
  uint64_t offset = 0;
  for (;;) {
    try {
      if (!run.next(&type, &offset)) break;
      if (type == av1_obu_type::kTemporalDelimiter) {
        if (unit) sink(std::move(*unit));
        unit.emplace();
        unit->position = base + offset;
        take_obu(run, type, base, offset, &*unit, &scratch, observer);
        continue;
      }
      if (!unit) throw ParseError(at_byte(0), "a raw OBU stream must begin with a temporal delimiter");
      take_obu(run, type, base, offset, &*unit, &scratch, observer);
    } catch (const ParseError& e) {
      // The file ends inside an OBU (its size runs past the end): the
      // unit is cut.
      if (strict || !unit || !in.at_end()) throw;
      cut_unit(*unit, e.position() + ": " + e.message());
      break;
    }
  }
  if (unit) sink(std::move(*unit));
}

std::vector<CodedFrame> read_av1_obu_stream(InputStream& in) {
  std::vector<CodedFrame> frames;
  read_av1_obu_stream(in, true, [&frames](CodedFrame f) { frames.push_back(std::move(f)); });
  return frames;
}

std::vector<CodedFrame> read_ivf(InputStream& in) {
  std::vector<CodedFrame> frames;
  read_ivf(in, true, [&frames](CodedFrame f) { frames.push_back(std::move(f)); });
  return frames;
}

void read_ivf(InputStream& in, bool strict, const CodedFrameSink& sink, const ObuObserver& observer) {
  const ByteView head = in.peek(32);
  if (!looks_like_ivf(head)) throw ParseError(at_byte(0), "not an IVF file");
  const uint32_t header_size = le(head.data + 6, 2);
  const bool sized = in.size() > 0;
  if (header_size < 32 || (sized && header_size > in.size()))
    throw ParseError(at_byte(6), "IVF header size " + std::to_string(header_size) + " is invalid");
  if (in.skip(header_size) < header_size)
    throw ParseError(at_byte(6), "IVF header size " + std::to_string(header_size) + " is invalid");
  std::vector<uint8_t> scratch;
  for (;;) {
    const uint64_t at = in.position();
    uint8_t frame_header[12];
    const size_t got = in.read(frame_header, sizeof frame_header);
    if (got == 0) break;
    CodedFrame frame;
    frame.position = at;
    // A frame the file ends inside: refused with --strict-input, else
    // handed on as a cut unit and the last.
    auto cut = [&](const std::string& message) {
      if (strict) throw ParseError(at_byte(at), message);
      cut_unit(frame, at_byte(at) + ": " + message);
      sink(std::move(frame));
    };
    if (got < sizeof frame_header) return cut("IVF frame header runs past the end");
    const uint32_t size = le(frame_header, 4);
    const int64_t pts = static_cast<int64_t>(le(frame_header + 4, 4) | (uint64_t{le(frame_header + 8, 4)} << 32));
    const uint64_t data = at + 12;
    frame.position = data;
    frame.order = OrderKey{0, pts};
    if (sized && size > in.size() - data)
      return cut("IVF frame size " + std::to_string(size) + " exceeds the " + std::to_string(in.size() - data) +
                 " bytes left");
    try {
      ObuRun run(in, size);
      unsigned type = 0;
      uint64_t offset = 0;
      while (run.next(&type, &offset)) take_obu(run, type, data, offset, &frame, &scratch, observer);
    } catch (const ParseError& e) {
      // Inside a frame that is whole, an OBU running past its end is damage
      // of the stream's own: refused as before.
      if (in.position() >= data + size || !in.at_end())
        throw ParseError("temporal unit at byte " + std::to_string(data) + ": " + e.position(), e.message());
    }
    if (in.position() < data + size)
      return cut("IVF frame size " + std::to_string(size) + " exceeds the " + std::to_string(in.position() - data) +
                 " bytes left");
    sink(std::move(frame));
  }
}

}  // namespace velmora_media
