// The pieces of the stream rewriters: escaping, SEI and metadata OBUs as
// written, edits applied while copying, and an SEI NAL unit that holds
// HDR10+ beside other messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/annexb.h"
#include "media/av1_obu.h"
#include "media/frame_digest.h"
#include "media/hevc_nal.h"
#include "media/hevc_sei.h"
#include "media/input_stream.h"
#include "media/metadata_input.h"
#include "media/parse_error.h"
#include "media/stream_rewrite.h"
#include "tools/tool_fixtures.h"

namespace {

using namespace velmora_media;
using velmora_test::hex_bytes;
using velmora_test::hex_string;

// Two zero bytes followed by a byte of 3 or less get a 03 in between. In the third case 00 00 02
// becomes 00 00 03 02, then 00 00 03 becomes 00 00 03 03, and the last two zeros stay bare because
// nothing follows them. A following 04 needs no escape.
TEST(StreamRewrite, EscapingIsTheInverseOfUnescaping) {
  struct Case {
    const char* rbsp;
    const char* escaped;
  } cases[] = {
      {"000000", "00000300"},
      {"00000100", "0000030100"},
      {"0000020000030000", "00000302000003030000"},
      {"00000400", "00000400"},
      {"0000", "0000"},
      {"aa0000bb", "aa0000bb"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> rbsp = hex_bytes(c.rbsp);
    const std::vector<uint8_t> escaped = add_emulation_prevention(ByteView(rbsp));
    EXPECT_EQ(hex_string(escaped), c.escaped) << c.rbsp;
    EXPECT_EQ(remove_emulation_prevention(ByteView(escaped)), rbsp) << c.rbsp;
    // No start code and no 00 00 0x (x < 4) survives.
    for (size_t i = 2; i < escaped.size(); ++i)
      EXPECT_FALSE(escaped[i - 2] == 0 && escaped[i - 1] == 0 && escaped[i] < 3) << c.rbsp;
  }
}

TEST(StreamRewrite, SeiAndMetadataObusReadBackAsWritten) {
  std::vector<uint8_t> messages;
  // The size is coded as a run of ff bytes and a remainder, so 300 is written as 255 + 45. The
  // payload is zeros alone, so escapes go in all along it and must come out again before the size
  // can be counted off.
  const std::vector<uint8_t> long_payload(300, 0x00);  // a size past 255, and zeros to escape
  append_sei_message(kSeiUserDataRegisteredItuTT35, ByteView(long_payload), messages);
  append_sei_message(5, ByteView(hex_bytes("0102")), messages);
  const std::vector<uint8_t> nal = sei_nal_unit(39, 2, ByteView(messages));
  // The type sits one bit up in the first byte, 39 << 1 = 4e, and the second byte holds the
  // TemporalId plus one, so 2 is written as 3.
  EXPECT_EQ(hex_string({nal[0], nal[1]}), "4e03");  // prefix SEI, layer 0, TemporalId 2
  const std::vector<uint8_t> rbsp = remove_emulation_prevention(ByteView(nal).from(2));
  const std::vector<SeiMessage> parsed = parse_sei_messages(ByteView(rbsp));
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].payload.to_vector(), long_payload);
  EXPECT_EQ(parsed[1].payload_type, 5u);

  std::vector<uint8_t> leb;
  // The values stand at the edges of the seven-bit groups: 127 is the last to fit one byte, 128
  // the first to need two, 300 is ac 02, and 0xFFFFFFFF takes five.
  for (uint64_t v : {0ull, 127ull, 128ull, 300ull, 0xFFFFFFFFull}) {
    leb.clear();
    write_leb128(v, leb);
    size_t at = 0;
    uint64_t back = 0;
    ASSERT_TRUE(read_leb128(ByteView(leb), &at, &back)) << v;
    EXPECT_EQ(back, v);
    // The reader must stop exactly behind the value, since whatever follows it in an OBU is read
    // from there.
    EXPECT_EQ(at, leb.size());
  }
  const std::vector<uint8_t> t35 = hex_bytes("b5003c00010401000000");  // ends in zero bytes
  const std::vector<uint8_t> obu = metadata_obu(kAv1MetadataItutT35, ByteView(t35));
  const std::vector<Obu> obus = split_obus(ByteView(obu));
  ASSERT_EQ(obus.size(), 1u);
  // An OBU payload is closed by a one bit and zeros. Only that closing may be taken off: trimming
  // zeros alone would also eat the payload's own last bytes.
  EXPECT_EQ(hdr10plus_from_obu(obus[0]), t35);
}

TEST(StreamRewrite, TheFrameDigestIgnoresOrderButNotWhatAFrameCarries) {
  // The two payloads differ in the last bit only, so the digest has to depend on the content and
  // not just on the lengths.
  const std::vector<uint8_t> a = hex_bytes("b5003c0001040140"), b = hex_bytes("b5003c0001040141");
  // Each pair is a frame number and its payload, with a null pointer for a frame that carries
  // none.
  auto digest = [](const std::vector<std::pair<size_t, const std::vector<uint8_t>*>>& frames) {
    FrameDigest d;
    for (const auto& [frame, payload] : frames) d.add(frame, payload);
    return d;
  };
  const FrameDigest meant = digest({{0, &a}, {1, &b}, {2, nullptr}});
  EXPECT_TRUE(digest({{2, nullptr}, {0, &a}, {1, &b}}) == meant);  // numbered out of order
  EXPECT_FALSE(digest({{0, &b}, {1, &a}, {2, nullptr}}) == meant);  // payloads swapped
  EXPECT_FALSE(digest({{0, &a}, {1, &b}, {2, &b}}) == meant);       // one carried on
  // The frame left out carries nothing, so adding a frame with a null payload must change the
  // digest too.
  EXPECT_FALSE(digest({{0, &a}, {1, &b}}) == meant);                // one frame short
  const std::vector<uint8_t> empty;
  EXPECT_FALSE(digest({{0, &a}, {1, &b}, {2, &empty}}) == meant);   // an empty payload is not none
}

TEST(StreamRewrite, EditsApplyInOrderAndRefuseToGoBack) {
  const std::vector<uint8_t> bytes = hex_bytes("00112233445566778899");
  // An edit is an offset in the input, the number of bytes dropped there and the bytes put in
  // their place. Here 00 becomes aa, bb bc goes in before 33, 55 66 is dropped, and cc is appended
  // at offset 10, the input's end. Offsets count input bytes, so earlier insertions don't shift
  // later edits.
  const std::vector<ByteEdit> edits = {{0, 1, {0xAA}}, {3, 0, {0xBB, 0xBC}}, {5, 2, {}}, {10, 0, {0xCC}}};
  EXPECT_EQ(hex_string(apply_edits(ByteView(bytes), edits)), "aa1122bbbc3344778899cc");
  // The first edit has already brought the copy to offset 4, so one at 3 can't be applied any
  // more.
  EXPECT_THROW(apply_edits(ByteView(bytes), {{4, 0, {}}, {3, 0, {}}}), ParseError);
  // Dropping three bytes from offset 8 would end at 11, past the ten bytes there are.
  EXPECT_THROW(apply_edits(ByteView(bytes), {{8, 3, {}}}), ParseError);

  // The same through the streamed copy, in chunks of a queue.
  ByteQueue queue;
  queue.push(bytes.data(), bytes.size());
  std::vector<uint8_t> out;
  // A request is answered with three bytes at most, so the copy must cope with short reads when it
  // moves to an edit's offset or drops a range.
  EditedCopy copy([&queue](uint8_t* o, size_t n) { return queue.pop(o, n > 3 ? 3 : n); },
                  [&out](const uint8_t* b, size_t n) { out.insert(out.end(), b, b + n); });
  for (const ByteEdit& e : edits) copy.apply(e);
  copy.finish();
  EXPECT_EQ(hex_string(out), "aa1122bbbc3344778899cc");
}

TEST(StreamRewrite, AnSeiUnitWithOtherMessagesKeepsThemWhenHdr10PlusGoes) {
  // single-frame.hevc with its HDR10+ SEI NAL unit holding a user data
  // unregistered message too, before and after the payload.
  const std::vector<uint8_t> original = velmora_test::file_bytes(velmora_test::stream_path("single-frame.hevc"));
  // A type 5 payload starts with a 16-byte UUID, here 00 to 0f, and two bytes of content follow.
  const std::vector<uint8_t> other = hex_bytes("000102030405060708090a0b0c0d0e0f6869");
  std::vector<uint8_t> stream;
  std::vector<uint8_t> hdr10plus;
  // The messages that must stay: type and payload.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> kept_messages = {{5, other}};
  // The end of the last NAL unit handled, as an offset in the original.
  size_t at = 0;
  for (const NalUnit& nal : split_annexb(ByteView(original))) {
    // The bytes between two units, start code included, are copied as they are, so the rebuilt
    // unit is the one thing that changes in the stream.
    stream.insert(stream.end(), original.begin() + static_cast<std::ptrdiff_t>(at),
                  original.begin() + static_cast<std::ptrdiff_t>(nal.offset));
    at = nal.offset + nal.bytes.size;
    // The two header bytes are skipped and the escapes removed, because message sizes count
    // unescaped bytes.
    const std::vector<uint8_t> rbsp = remove_emulation_prevention(nal.bytes.from(2));
    bool holds_hdr10plus = false;
    // The unit type is the six bits below the top bit of the first byte; 39 is a prefix SEI.
    if (((nal.bytes[0] >> 1) & 0x3F) == 39)
      for (const SeiMessage& m : parse_sei_messages(ByteView(rbsp)))
        holds_hdr10plus = holds_hdr10plus || m.payload_type == kSeiUserDataRegisteredItuTT35;
    if (!holds_hdr10plus) {
      stream.insert(stream.end(), nal.bytes.data, nal.bytes.data + nal.bytes.size);
      continue;
    }
    std::vector<uint8_t> messages;
    append_sei_message(5, ByteView(other), messages);
    // The unit's own messages go between the two added ones in their old order. Those other than
    // HDR10+ are also noted in kept_messages, which thus lists exactly what must be left, in
    // order.
    for (const SeiMessage& m : parse_sei_messages(ByteView(rbsp))) {
      append_sei_message(m.payload_type, m.payload, messages);
      if (m.payload_type == kSeiUserDataRegisteredItuTT35)
        hdr10plus = m.payload.to_vector();
      else
        kept_messages.emplace_back(m.payload_type, m.payload.to_vector());
    }
    append_sei_message(5, ByteView(other), messages);
    kept_messages.emplace_back(5, other);
    const std::vector<uint8_t> rebuilt = sei_nal_unit(39, 0, ByteView(messages));
    stream.insert(stream.end(), rebuilt.begin(), rebuilt.end());
  }
  stream.insert(stream.end(), original.begin() + static_cast<std::ptrdiff_t>(at), original.end());
  // Without this a fixture that had no HDR10+ would leave nothing to remove or put back.
  ASSERT_FALSE(hdr10plus.empty());

  InputStream in{ByteView(stream)};
  std::vector<uint8_t> out;
  // Empty changes supply no payload, so this pass only takes HDR10+ out.
  const RewriteReport report = rewrite_elementary_stream(
      in, "", InputKind::hevc, [&out](const uint8_t* b, size_t n) { out.insert(out.end(), b, b + n); }, {});
  EXPECT_EQ(report.removed, 1u);
  EXPECT_EQ(report.frames, 1u);
  size_t marked = 0;
  for (const NalUnit& nal : split_annexb(ByteView(out))) {
    if (((nal.bytes[0] >> 1) & 0x3F) != 39) continue;
    const std::vector<uint8_t> rbsp = remove_emulation_prevention(nal.bytes.from(2));
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> kept;
    for (const SeiMessage& m : parse_sei_messages(ByteView(rbsp))) kept.emplace_back(m.payload_type, m.payload.to_vector());
    // The rebuilt unit is known by its first message; other prefix SEI units are passed over.
    if (kept.empty() || kept.front().second != other) continue;
    ++marked;
    // Comparing whole lists checks order and content at once, and also that no HDR10+ message is
    // left among them.
    EXPECT_EQ(kept, kept_messages);
  }
  // Shows that the comparison above ran, and for one unit only.
  EXPECT_EQ(marked, 1u);

  // And put back: one HDR10+ message, after the kept unit, before the slice.
  InputStream again{ByteView(out)};
  std::vector<uint8_t> back;
  MetadataChanges changes;
  // The callback hands out a pointer to hdr10plus, which therefore has to outlive the rewrite.
  changes.payload_for = [&hdr10plus](size_t) { return &hdr10plus; };
  rewrite_elementary_stream(again, "", InputKind::hevc,
                            [&back](const uint8_t* b, size_t n) { back.insert(back.end(), b, b + n); }, changes);
  std::vector<unsigned> types;
  for (const NalUnit& nal : split_annexb(ByteView(back))) types.push_back((nal.bytes[0] >> 1) & 0x3F);
  std::vector<unsigned> original_types;
  for (const NalUnit& nal : split_annexb(ByteView(stream))) original_types.push_back((nal.bytes[0] >> 1) & 0x3F);
  // The expected list is that of the stream with one more 39 behind its first: 39, 19 would become
  // 39, 39, 19. The kept unit stays, so the HDR10+ message comes back as a unit of its own.
  original_types.insert(original_types.begin() + static_cast<std::ptrdiff_t>(
                            std::find(original_types.begin(), original_types.end(), 39u) - original_types.begin() + 1),
                        39u);
  EXPECT_EQ(types, original_types);
}

}  // namespace
