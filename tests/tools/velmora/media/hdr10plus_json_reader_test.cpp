// The HDR10+ JSON layout read as a stream: the same frames and messages in
// whatever chunks the input arrives, entries handed on before the end, and
// bounds on what one token or entry may cost.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "media/hdr10plus_json_reader.h"
#include "media/parse_error.h"
#include "tools/tool_fixtures.h"

namespace {

using namespace velmora_media;
using velmora_test::read_file;
using velmora_test::stream_path;

const char* const kFixtures[] = {"single-frame-metadata.json", "regular_metadata.json", "metadata-dhdr10-opt.json"};

ByteView view_of(const std::string& text) {
  return ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

struct StreamRead {
  JsonInfo info;
  std::vector<JsonFrame> frames;
  std::string error;  // what() of the ParseError, empty when none
};

StreamRead read_in_chunks(const std::string& text, size_t chunk) {
  InputStream in(view_of(text));
  StreamRead out;
  try {
    out.info = read_hdr10plus_json(in, [&out](const JsonFrame& f) { out.frames.push_back(f); }, chunk);
  } catch (const ParseError& e) {
    out.error = e.what();
  }
  return out;
}

bool same_frame(const JsonFrame& a, const JsonFrame& b) {
  return std::memcmp(&a.record, &b.record, sizeof a.record) == 0 && a.scene_id == b.scene_id &&
         a.scene_frame_index == b.scene_frame_index && a.sequence_frame_index == b.sequence_frame_index;
}

// The same document with the keys of every object in reverse order:
// JSONInfo after SceneInfo, and each entry's keys turned round.
nlohmann::ordered_json reversed_keys(const nlohmann::json& value) {
  if (value.is_array()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const nlohmann::json& v : value) out.push_back(reversed_keys(v));
    return out;
  }
  if (!value.is_object()) return nlohmann::ordered_json(value);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  std::vector<std::string> keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) out[*k] = reversed_keys(value[*k]);
  return out;
}

// Every chunk size gives the frames of the whole text, which agree with
// the document parsed whole; so do the same keys in reverse order.
TEST(Hdr10PlusJsonReader, AnyChunkingAndKeyOrderGivesTheSameFrames) {
  for (const char* name : kFixtures) {
    const std::string text = read_file(stream_path(name));
    const nlohmann::json doc = nlohmann::json::parse(text);
    const StreamRead whole = read_in_chunks(text, text.size());
    ASSERT_EQ(whole.error, "") << name;
    ASSERT_EQ(whole.frames.size(), doc["SceneInfo"].size()) << name;
    EXPECT_EQ(whole.info.profile, doc["JSONInfo"]["HDR10plusProfile"]) << name;
    EXPECT_EQ(whole.info.version, doc["JSONInfo"]["Version"]) << name;
    for (size_t i = 0; i < whole.frames.size(); ++i) {
      const nlohmann::json& lp = doc["SceneInfo"][i]["LuminanceParameters"];
      EXPECT_EQ(whole.frames[i].record.average_maxrgb[0], lp["AverageRGB"]) << name << " " << i;
      EXPECT_EQ(whole.frames[i].record.maxscl[0][2], lp["MaxScl"][2]) << name << " " << i;
      EXPECT_EQ(whole.frames[i].sequence_frame_index, doc["SceneInfo"][i]["SequenceFrameIndex"]) << name << " " << i;
    }

    const std::string reversed = reversed_keys(doc).dump(1);
    ASSERT_LT(reversed.find("\"SceneInfo\""), reversed.find("\"JSONInfo\"")) << name;
    struct Variant {
      const std::string* text;
      size_t chunk;
    } variants[] = {{&text, 1}, {&text, 2}, {&text, 7}, {&text, 4096}, {&reversed, 1}, {&reversed, 5}, {&reversed, 65536}};
    for (const Variant& v : variants) {
      const StreamRead read = read_in_chunks(*v.text, v.chunk);
      const std::string what = std::string(name) + (v.text == &text ? "" : " reversed") + ", chunks of " +
                               std::to_string(v.chunk);
      EXPECT_EQ(read.error, "") << what;
      EXPECT_EQ(read.info.profile, whole.info.profile) << what;
      EXPECT_EQ(read.info.version, whole.info.version) << what;
      ASSERT_EQ(read.frames.size(), whole.frames.size()) << what;
      for (size_t i = 0; i < read.frames.size(); ++i) EXPECT_TRUE(same_frame(read.frames[i], whole.frames[i])) << what << " " << i;
    }
  }
}

// Each entry is handed on while most of the input is still unread, and
// the entries before a damaged one arrive before the refusal.
TEST(Hdr10PlusJsonReader, EntriesArriveBeforeTheEnd) {
  const std::string text = read_file(stream_path("regular_metadata.json"));
  InputStream in(view_of(text));
  std::vector<uint64_t> read_when_delivered;
  read_hdr10plus_json(in, [&](const JsonFrame&) { read_when_delivered.push_back(in.position()); }, 256);
  ASSERT_EQ(read_when_delivered.size(), 259u);
  const uint64_t entry_bytes = text.size() / 259;
  for (size_t i = 0; i < read_when_delivered.size(); ++i)
    EXPECT_LT(read_when_delivered[i], 1000 + (i + 2) * entry_bytes) << i;

  std::string damaged = text;
  const size_t third = damaged.find("\"SceneInfo\"");
  size_t at = third;
  for (int entry = 0; entry < 3; ++entry) at = damaged.find("\"NumberOfWindows\": 1", at + 1);
  damaged.replace(at, 20, "\"NumberOfWindows\": 2");
  const StreamRead read = read_in_chunks(damaged, 64);
  EXPECT_EQ(read.frames.size(), 2u);
  EXPECT_EQ(read.error, "SceneInfo[2].NumberOfWindows: 2: this layout describes exactly one window");
}

// What the document reader says of a text: the position is the byte
// before the one the parser stopped past, and the explanation follows the
// parser's own position.
std::string whole_document_error(const std::string& text) {
  try {
    const nlohmann::json doc = nlohmann::json::parse(text);
    (void)doc;
  } catch (const nlohmann::json::parse_error& e) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    const std::string what = e.what();
    return "line " + std::to_string(line) + ", column " + std::to_string(column) +
           ": invalid JSON: " + what.substr(what.find(": ") + 2);
  }
  return "";
}

// A document cut anywhere stops where it was cut, with the message the
// whole-document reader gave, after the entries complete before the cut.
TEST(Hdr10PlusJsonReader, ACutDocumentStopsAtTheCut) {
  const std::string text = read_file(stream_path("metadata-dhdr10-opt.json"));
  for (size_t cut = 0; cut <= text.rfind('}'); cut += 61) {
    const std::string part = text.substr(0, cut);
    const std::string expected = whole_document_error(part);
    ASSERT_NE(expected, "") << cut;
    size_t complete = 0;
    for (size_t at = part.find("\"SequenceFrameIndex\""); at != std::string::npos;
         at = part.find("\"SequenceFrameIndex\"", at + 1))
      if (part.find('}', at) != std::string::npos) ++complete;
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{65536}}) {
      const StreamRead read = read_in_chunks(part, chunk);
      EXPECT_EQ(read.error, expected) << "cut at " << cut << ", chunks of " << chunk;
      EXPECT_EQ(read.frames.size(), complete) << "cut at " << cut << ", chunks of " << chunk;
    }
  }
}

// Small documents whose message depends on where a token or a line ends,
// through every small chunk size.
TEST(Hdr10PlusJsonReader, MessagesDoNotDependOnChunkBoundaries) {
  const std::string entry =
      R"({"LuminanceParameters":{"AverageRGB":1,"LuminanceDistributions":{"DistributionIndex":[99],)"
      R"("DistributionValues":[5]},"MaxScl":[1,2,3]},"NumberOfWindows":1,"TargetedSystemDisplayMaximumLuminance":0})";
  struct Case {
    std::string text;
    size_t frames;
    std::string error;
  } cases[] = {
      {"{\n \"SceneInfo\": [],\n \"x\": {\"AverageRGB\": 1e400}}", 0,
       "line 3, column 22: invalid JSON: number overflow parsing '1e400'"},
      {"{\"SceneInfo\": [" + entry + "],\n\"x\": -1e400\n}", 1,
       "line 2, column 6: invalid JSON: number overflow parsing '-1e400'"},
      // The byte the parser stops at is a line break.
      {"{\"SceneInfo\": [],\n \"ToolInfo\": \"a\n\"}", 0,
       "line 2, column 16: invalid JSON: syntax error while parsing value - invalid string: control character "
       "U+000A (LF) must be escaped to \\u000A or \\n; last read: '\"a<U+000A>'"},
      {"\xEF\xBB\xBF{\"SceneInfo\": [" + entry + "]}", 1, ""},
      {"\xEF\xBB{\"SceneInfo\": []}", 0,
       "line 1, column 3: invalid JSON: syntax error while parsing value - invalid BOM; must be 0xEF 0xBB 0xBF if "
       "given; last read: '\xEF\xBB{'"},
      {"{\"SceneInfo\": []}\n\n  x", 0,
       "line 3, column 3: invalid JSON: syntax error while parsing value - invalid literal; last read: "
       "'\"SceneInfo\": []}<U+000A><U+000A>  x'; expected end of input"},
      {"{\"SceneInfo\": [" + entry + "," + entry + "]}", 2, ""},
      {"{\"SceneInfo\": [], \"SceneInfo\": []}", 0, "SceneInfo: a second SceneInfo; the file may hold one"},
      {"{\"SceneInfo\": 5}", 0, "SceneInfo: expected an array"},
      {"{\"SceneInfo\": [5]}", 0, "SceneInfo[0]: expected an object"},
      {"{\"SceneInfo\": [" + entry + ", []]}", 1, "SceneInfo[1]: expected an object"},
      {"[{\"SceneInfo\": []}]", 0, "top level: expected an object with SceneInfo"},
      {"{\"x\": {\"SceneInfo\": []}}", 0, "top level.SceneInfo: missing"},
      // A syntax error after the document comes before its missing key.
      {"{} 1", 0, "line 1, column 4: invalid JSON: syntax error while parsing value - unexpected number literal; "
                  "expected end of input"},
      {"{\"JSONInfo\": {\"HDR10plusProfile\": 5}, \"SceneInfo\": []}", 0, "JSONInfo.HDR10plusProfile: expected a string"},
  };
  for (const Case& c : cases) {
    for (size_t chunk = 1; chunk <= 9; ++chunk) {
      const StreamRead read = read_in_chunks(c.text, chunk);
      EXPECT_EQ(read.error, c.error) << c.text << ", chunks of " << chunk;
      EXPECT_EQ(read.frames.size(), c.frames) << c.text << ", chunks of " << chunk;
    }
  }
}

// A whole number is a whole number however JSON writes it (-0, 400.0,
// 4e2); a fraction is refused for what it is; a key twice in one object
// is refused, since which of the two is meant cannot be told.
TEST(Hdr10PlusJsonReader, WholeNumbersInEveryFormAndNoKeyTwice) {
  auto entry = [](const std::string& max_scl, const std::string& extra) {
    return R"({"SceneInfo":[{"LuminanceParameters":{"AverageRGB":1,"LuminanceDistributions":{"DistributionIndex":[99],)"
           R"("DistributionValues":[5]},"MaxScl":)" +
           max_scl + R"(},"NumberOfWindows":1,"TargetedSystemDisplayMaximumLuminance":0)" + extra + "}]}";
  };
  struct Case {
    std::string text;
    uint32_t red;  // maxscl[0][0] when read
    std::string error;
  } const cases[] = {
      {entry("[-0,2,3]", ""), 0, ""},
      {entry("[4e2,2,3]", ""), 400, ""},
      {entry("[400.0,2,3]", ""), 400, ""},
      {entry("[0.0,2,3]", ""), 0, ""},
      {entry("[1.5,2,3]", ""), 0, "SceneInfo[0].LuminanceParameters.MaxScl[0]: expected a whole number, not 1.5"},
      {entry("[-1,2,3]", ""), 0, "SceneInfo[0].LuminanceParameters.MaxScl[0]: -1 is outside 0..131071"},
      {entry("[1e6,2,3]", ""), 0, "SceneInfo[0].LuminanceParameters.MaxScl[0]: 1000000.0 is outside 0..131071"},
      {entry("[1,2,3]", R"(,"NumberOfWindows":2)"), 0,
       "SceneInfo[0]: the key \"NumberOfWindows\" comes twice in one object"},
  };
  for (const Case& c : cases) {
    const StreamRead read = read_in_chunks(c.text, 4096);
    EXPECT_EQ(read.error, c.error) << c.text;
    if (c.error.empty()) {
      ASSERT_EQ(read.frames.size(), 1u) << c.text;
      EXPECT_EQ(read.frames[0].record.maxscl[0][0], c.red) << c.text;
    }
  }
}

// JSONInfo is taken wherever it stands; a later one replaces an earlier
// one, as a later key does.
TEST(Hdr10PlusJsonReader, JsonInfoBeforeOrAfterTheFrames) {
  struct Case {
    std::string text;
    std::string profile, version;
  } cases[] = {
      {R"({"JSONInfo": {"HDR10plusProfile": "B", "Version": "1.0"}, "SceneInfo": []})", "B", "1.0"},
      {R"({"SceneInfo": [], "JSONInfo": {"Version": "1.0", "HDR10plusProfile": "A"}})", "A", "1.0"},
      {R"({"JSONInfo": {"HDR10plusProfile": "A"}, "SceneInfo": [], "JSONInfo": {"HDR10plusProfile": "B"}})", "B", ""},
      {R"({"SceneInfo": [], "JSONInfo": "B"})", "", ""},
      {R"({"SceneInfo": []})", "", ""},
  };
  for (const Case& c : cases) {
    const StreamRead read = read_in_chunks(c.text, 3);
    EXPECT_EQ(read.error, "") << c.text;
    EXPECT_EQ(read.info.profile, c.profile) << c.text;
    EXPECT_EQ(read.info.version, c.version) << c.text;
  }
}

// A string, number or run of white space stops at the token bound, before
// the rest of the input is read; an entry stops at its own bound; a long
// part outside the entries is read and passed over. A message quotes a
// long token only in part.
TEST(Hdr10PlusJsonReader, LongTokensAndEntriesStopAtTheirBounds) {
  const size_t over = kJsonTokenLimit + 4096;
  const std::string long_string = "{\"ToolInfo\": \"" + std::string(over * 4, 'a') + "\"}";
  const std::string long_number = "{\"x\": 1" + std::string(over, '0') + "}";
  const std::string long_space = "{" + std::string(over, ' ') + "}";
  // The first byte past the bound is a line break, read in the same chunk.
  const std::string space_to_line_break = "{\"b\":" + std::string(kJsonTokenLimit - 1, ' ') + "\n}";
  const std::string cut_string = "{\"ToolInfo\": \"" + std::string(kJsonTokenLimit / 2, 'a');
  const std::string long_overflow = "{\"x\": 1" + std::string(500, '0') + "}";
  const std::string cut_quoted =
      "syntax error while parsing value - invalid string: missing closing quote; last read: '\"";
  const std::string overflow_quoted = "number overflow parsing '1";
  const std::string numbers_list = [] {
    std::string list;
    while (list.size() < kJsonEntryLimit) list += "1,";
    return list + "1";
  }();
  const std::string entry =
      R"({"LuminanceParameters":{"AverageRGB":1,"LuminanceDistributions":{"DistributionIndex":[99],)"
      R"("DistributionValues":[5]},"MaxScl":[1,2,3]},"NumberOfWindows":1,"TargetedSystemDisplayMaximumLuminance":0)";
  const std::string long_entry = "{\"SceneInfo\": [" + entry + "}, " + entry + ", \"Extra\": [" + numbers_list + "]}]}";
  const std::string long_outside = "{\"Extra\": [" + numbers_list + numbers_list + "], \"SceneInfo\": [" + entry + "}]}";
  struct Case {
    const std::string* text;
    std::string error;
    uint64_t read_at_most;  // of the input, when it stops
  } cases[] = {
      {&long_string, "line 1, column 1048588: more than 1 MiB in one string, number or run of white space", over},
      {&long_number, "line 1, column 1048581: more than 1 MiB in one string, number or run of white space", over},
      {&long_space, "line 1, column 1048578: more than 1 MiB in one string, number or run of white space", over},
      {&space_to_line_break, "line 1, column 1048581: more than 1 MiB in one string, number or run of white space",
       over},
      {&long_entry, "SceneInfo[1]: more than 64 KiB in one entry", 2 * kJsonEntryLimit},
      // The message quotes the start and the end of a long token.
      {&cut_string, "line 1, column 524303: invalid JSON: " + cut_quoted + std::string(160 - cut_quoted.size(), 'a') +
                        " ... " + std::string(59, 'a') + "'",
       cut_string.size()},
      {&long_overflow, "line 1, column 7: invalid JSON: " + overflow_quoted +
                           std::string(160 - overflow_quoted.size(), '0') + " ... " + std::string(59, '0') + "'",
       long_overflow.size()},
      {&long_outside, "", long_outside.size()},
  };
  for (const Case& c : cases) {
    InputStream in(view_of(*c.text));
    std::string error;
    try {
      read_hdr10plus_json(in, [](const JsonFrame&) {}, 4096);
    } catch (const ParseError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.text->substr(0, 40);
    EXPECT_LE(in.position(), c.read_at_most) << c.error;
  }
}

}  // namespace
