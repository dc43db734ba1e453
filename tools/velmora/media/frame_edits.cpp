/*
 * Turns edit lists, from option text or JSON, into checked removals and duplicates, applies them
 * to a frame count, and derives such a list from a known frame mapping. Removals name input
 * frames, while a duplicate's source and offset are positions in the list the removals leave, so
 * removals are applied first. Applying yields one input frame number per output entry. The
 * derivation relies on that same order of steps, so a change to how edits are applied has to be
 * matched there. Bad input ends in an InputError that names the place.
 */
#include "media/frame_edits.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include <nlohmann/json.hpp>

#include "media/metadata_input.h"

namespace velmora_media {

namespace {

using nlohmann::json;

// What an edit list may take: one of a feature film is a few kilobytes.
constexpr size_t kEditListLimit = size_t{16} << 20;
// Frame numbers past this are no film's (and sums of them stay in range).
constexpr size_t kLargestFrame = std::numeric_limits<size_t>::max() / 4;

[[noreturn]] void refuse(const std::string& where, const std::string& why) { throw InputError(where + ": " + why); }

// A whole number from 0, all digits.
bool whole_number(const std::string& text, size_t* value) {
  // The digit test turns away signs and spaces, which stoull would accept; at most 18 digits keep
  // it from overflowing.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = static_cast<size_t>(std::stoull(text));
  return *value <= kLargestFrame;
}

size_t json_count(const json& value, const std::string& where, const std::string& what) {
  // Refuses -1, 3.0 and "3" alike, and checks the range before the value is narrowed to size_t.
  if (!value.is_number_unsigned() || value.get<unsigned long long>() > kLargestFrame)
    refuse(where, what + " must be a whole number from 0");
  return static_cast<size_t>(value.get<unsigned long long>());
}

std::string duplicate_text(size_t source, size_t offset, size_t length) {
  return "{source " + std::to_string(source) + ", offset " + std::to_string(offset) + ", length " +
         std::to_string(length) + "}";
}

}  // namespace

// "0-39" gives first 0 and last 39, both included; "100" gives 100 for both. "-5" fails on its
// empty first half, "1-2-3" on the second dash.
FrameRemoval parse_removal(const std::string& text, const std::string& where) {
  FrameRemoval r;
  r.text = text;
  const std::string named = where + " \"" + text + "\"";
  const size_t dash = text.find('-');
  const bool ok = dash == std::string::npos
                      ? whole_number(text, &r.first)
                      : whole_number(text.substr(0, dash), &r.first) && whole_number(text.substr(dash + 1), &r.last);
  if (!ok) refuse(named, "a frame (\"100\") or an inclusive range of frames (\"0-39\"), from 0");
  if (dash == std::string::npos) r.last = r.first;
  if (r.last < r.first) refuse(named, "a reversed range: its last frame comes before its first");
  return r;
}

FrameDuplicate parse_duplicate_option(const std::string& text) {
  FrameDuplicate d;
  d.text = text;
  // Without a first colon b stays npos, and the test below stops before any substr. A third colon
  // ends up in the length text and fails as a non-digit.
  const size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos || !whole_number(text.substr(0, a), &d.source) ||
      !whole_number(text.substr(a + 1, b - a - 1), &d.offset) || !whole_number(text.substr(b + 1), &d.length))
    refuse("--duplicate \"" + text + "\"", "S:O:N, entry S repeated N times at offset O, whole numbers from 0");
  if (d.length == 0) refuse("--duplicate \"" + text + "\"", "a length of at least 1");
  return d;
}

FrameEdits parse_frame_edits(const std::string& text, const std::string& name) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    refuse(name + ": byte " + std::to_string(e.byte), "not JSON (an edit list is {\"remove\", \"duplicate\"})");
  }
  if (!doc.is_object()) refuse(name, "an edit list is an object {\"remove\": [...], \"duplicate\": [...]}");
  FrameEdits edits;
  // Either key may be absent, which leaves its list empty; an unknown key is refused, so a
  // misspelt one does not pass as an empty edit.
  for (const auto& [key, value] : doc.items()) {
    if (key == "remove") {
      if (!value.is_array()) refuse(name + ": remove", "an array of ranges (\"0-39\") and frames (\"100\")");
      for (size_t i = 0; i < value.size(); ++i) {
        const std::string where = name + ": remove[" + std::to_string(i) + "]";
        if (!value[i].is_string()) refuse(where + " " + value[i].dump(), "a range or frame is a string (\"0-39\", \"100\")");
        edits.remove.push_back(parse_removal(value[i].get<std::string>(), where));
      }
    } else if (key == "duplicate") {
      if (!value.is_array()) refuse(name + ": duplicate", "an array of {\"source\", \"offset\", \"length\"}");
      for (size_t i = 0; i < value.size(); ++i) {
        const json& d = value[i];
        const std::string where = name + ": duplicate[" + std::to_string(i) + "] " + d.dump();
        if (!d.is_object()) refuse(where, "a duplicate is {\"source\", \"offset\", \"length\"}");
        // Unknown fields are refused before missing ones, so a misspelt field is reported by the
        // name it was given.
        for (const auto& [field, unused] : d.items())
          if (field != "source" && field != "offset" && field != "length") refuse(where, "unknown key \"" + field + "\"");
        for (const char* field : {"source", "offset", "length"})
          if (!d.contains(field)) refuse(where, std::string("no \"") + field + "\"");
        FrameDuplicate f;
        f.source = json_count(d["source"], where, "source");
        f.offset = json_count(d["offset"], where, "offset");
        f.length = json_count(d["length"], where, "length");
        if (f.length == 0) refuse(where, "a length of at least 1");
        // Built from the parsed numbers, so that later messages about this duplicate can quote it
        // without the JSON.
        f.text = duplicate_text(f.source, f.offset, f.length);
        edits.duplicate.push_back(f);
      }
    } else {
      refuse(name, "unknown key \"" + key + "\" (an edit list holds \"remove\" and \"duplicate\")");
    }
  }
  return edits;
}

FrameEdits read_frame_edits(const std::string& path) {
  return parse_frame_edits(read_small_input(path, kEditListLimit, "an edit list"), input_name(path));
}

// With 5 frames, removing "1-2" leaves 0, 3, 4; a duplicate of source 1, offset 2, length 2 then
// gives 0, 3, 3, 3, 4. Here source 1 is input frame 3, not frame 1.
std::vector<size_t> apply_frame_edits(const FrameEdits& edits, size_t frames) {
  std::vector<bool> removed(frames, false);
  for (const FrameRemoval& r : edits.remove) {
    // Checked before the fill, which would otherwise write past the end of the flags. With no
    // frames, any removal is refused. Overlapping ranges just set the same flags again.
    if (r.last >= frames)
      refuse("remove \"" + r.text + "\"", "past the last frame, " + std::to_string(frames == 0 ? 0 : frames - 1) +
                                              " (" + std::to_string(frames) + " frames)");
    std::fill(removed.begin() + static_cast<std::ptrdiff_t>(r.first), removed.begin() + static_cast<std::ptrdiff_t>(r.last) + 1,
              true);
  }
  std::vector<size_t> list;
  list.reserve(frames);
  for (size_t i = 0; i < frames; ++i)
    if (!removed[i]) list.push_back(i);
  // From the largest offset down, so that an insertion does not move the
  // offsets still to come; of equal offsets the last listed goes in first,
  // which leaves them in their listed order.
  std::vector<size_t> order(edits.duplicate.size());
  std::iota(order.begin(), order.end(), 0);
  // Offsets 5, 2, 5 are handled as entries 2, 0, 1. The index breaks ties because std::sort does
  // not keep the order of equal elements.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const size_t oa = edits.duplicate[a].offset, ob = edits.duplicate[b].offset;
    return oa != ob ? oa > ob : a > b;
  });
  for (size_t i : order) {
    const FrameDuplicate& d = edits.duplicate[i];
    const std::string where = "duplicate " + d.text;
    // Checked against the list as it stands, with the insertions at larger offsets already made: a
    // source beyond one of those refers to the shifted entry.
    if (d.source >= list.size())
      refuse(where, "source " + std::to_string(d.source) + " past the last entry of the " + std::to_string(list.size()) +
                        " there are then");
    // An offset equal to the size is allowed and appends at the end.
    if (d.offset > list.size())
      refuse(where, "offset " + std::to_string(d.offset) + " past the end of the " + std::to_string(list.size()) +
                        " entries there are then");
    // Compared by subtraction, so that a huge length cannot overflow a sum.
    if (d.length > kLargestFrame - list.size()) refuse(where, "too long");
    const size_t entry = list[d.source];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(d.offset), d.length, entry);
  }
  return list;
}

// Finds edits that make apply_frame_edits() give the map back, `map` holding an input frame for
// each output frame. Edits cannot reorder frames, so an entry that is unknown, out of range or
// lower than the one before it is replaced and listed in approximated. With 6 frames, 0, unknown,
// 3, 3, 2, 5 becomes 0, 0, 3, 3, 3, 5, with entries 1 and 4 approximated.
FoundEdits edits_for_frame_map(const std::vector<size_t>& map, size_t frames) {
  FoundEdits found;
  std::vector<size_t> filled(map.size(), kNoFrame);
  size_t first_known = kNoFrame;
  for (size_t v : map)
    if (v != kNoFrame && v < frames) {
      first_known = v;
      break;
    }
  if (first_known == kNoFrame) return found;
  size_t last = kNoFrame;
  for (size_t i = 0; i < map.size(); ++i) {
    const size_t v = map[i];
    if (v == kNoFrame || v >= frames || (last != kNoFrame && v < last)) {
      // Repeats the previous choice, or at the start takes the first known frame, so that filled
      // never decreases; the runs and ranges below depend on that.
      filled[i] = last == kNoFrame ? first_known : last;
      found.approximated.push_back(i);
    } else {
      filled[i] = v;
    }
    last = filled[i];
  }
  // Removes: every input frame no output frame takes, as ranges.
  std::vector<bool> used(frames, false);
  // Every value in filled is below `frames` by now, so it can index the flags. In the example 0, 3
  // and 5 are used, which gives the removals "1-2" and "4".
  for (size_t v : filled) used[v] = true;
  for (size_t f = 0; f < frames;) {
    if (used[f]) {
      ++f;
      continue;
    }
    size_t end = f;
    while (end + 1 < frames && !used[end + 1]) ++end;
    FrameRemoval r;
    r.first = f;
    r.last = end;
    r.text = f == end ? std::to_string(f) : std::to_string(f) + "-" + std::to_string(end);
    found.edits.remove.push_back(r);
    f = end + 1;
  }
  // Repeats: each run of one frame beyond its first, right after it, in
  // the list the removes leave.
  size_t position = 0;
  for (size_t i = 0; i < filled.size();) {
    size_t run = 1;
    while (i + run < filled.size() && filled[i + run] == filled[i]) ++run;
    if (run > 1) {
      FrameDuplicate d;
      // position counts distinct frames, which is the index in the list after removal. The example
      // gives source 0, offset 1, length 1 and source 1, offset 2, length 2. Applied from the
      // largest offset down, each insertion lands behind the sources still to come, so these
      // positions stay valid.
      d.source = position;
      d.offset = position + 1;
      d.length = run - 1;
      d.text = duplicate_text(d.source, d.offset, d.length);
      found.edits.duplicate.push_back(d);
    }
    ++position;
    i += run;
  }
  return found;
}

std::string frame_edits_json(const FrameEdits& edits) {
  json remove = json::array(), duplicate = json::array();
  // Ranges are written from first and last rather than from text, in the form parse_removal()
  // reads back.
  for (const FrameRemoval& r : edits.remove)
    remove.push_back(r.first == r.last ? std::to_string(r.first) : std::to_string(r.first) + "-" + std::to_string(r.last));
  for (const FrameDuplicate& d : edits.duplicate)
    duplicate.push_back(json::object({{"source", d.source}, {"offset", d.offset}, {"length", d.length}}));
  json doc = json::object();
  doc["remove"] = remove;
  doc["duplicate"] = duplicate;
  return doc.dump(2) + "\n";
}

}  // namespace velmora_media
