/*
 * Writes a chunk's measurements as JSON and reads them back, checking each value on the way.
 * PartialBuilder gathers frames into a run and, when a cut is decided or left open, close_run()
 * puts that run out through write_run(); add() must get the frames in order, and finish() comes
 * once after the last. Reading goes the other way: read_partial() checks the file, parse_partial()
 * the header and that the runs join up, and run_of() each run. Helpers report bad values as
 * std::invalid_argument, which parse_partial() turns into a CommandError naming the partial.
 */
#include "commands/generate_partial.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "host/target_display_curve.h"
#include "support/command.h"
#include "support/content_digest.h"

namespace velmora_cli {

namespace {

using nlohmann::json;

// A partial is read whole; no chunk's comes near this.
constexpr uint64_t kLargestPartialBytes = uint64_t{64} << 20;

// One table serves writing and reading, so the two cannot drift apart. A new RunStart needs a row
// here, or name_of() would write it as "none".
struct StartName {
  RunStart start;
  const char* name;
};
constexpr StartName kStartNames[] = {{RunStart::film, "film"}, {RunStart::candidate, "candidate"},
                                     {RunStart::forced, "forced"},
                                     {RunStart::none, "none"}, {RunStart::cut, "cut"}};

const char* name_of(RunStart start) {
  for (const StartName& s : kStartNames)
    if (s.start == start) return s.name;
  return "none";
}

// Unlike name_of() this has no fallback: an unknown name would change how the run joins the scene
// before it.
RunStart start_named(const std::string& name) {
  for (const StartName& s : kStartNames)
    if (name == s.name) return s.start;
  throw std::invalid_argument("no run starts with \"" + name + "\"");
}

// Whether a scene is certain to start at a run with this start.
bool starts_scene(RunStart start) { return start == RunStart::film || start == RunStart::forced || start == RunStart::cut; }

json window_json(const PixelWindow& w) { return json::array({w.x, w.y, w.width, w.height}); }

// Numbers as a measurement writes them. nlohmann's get<>() converts any
// number to any type, which is undefined for a float out of an integer's
// range: each is checked for its kind and range first.
uint64_t whole(const json& v, uint64_t largest = UINT64_MAX) {
  // The parser keeps only integers without a sign as unsigned, so -3 and 3.0 are refused by kind
  // before any conversion.
  if (!v.is_number_unsigned() || v.get<uint64_t>() > largest) throw std::invalid_argument("a whole number out of range");
  return v.get<uint64_t>();
}

template <size_t N>
std::array<uint64_t, N> wholes(const json& v, uint64_t largest) {
  if (!v.is_array() || v.size() != N) throw std::invalid_argument("an array of " + std::to_string(N) + " numbers expected");
  std::array<uint64_t, N> a{};
  for (size_t i = 0; i < N; ++i) a[i] = whole(v[i], largest);
  return a;
}

// Light, sums and shares: finite and not negative.
double amount(const json& v) {
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0)
    throw std::invalid_argument("a number that is not a finite amount");
  return v.get<double>();
}

std::vector<double> amounts(const json& v) {
  if (!v.is_array()) throw std::invalid_argument("an array of numbers expected");
  std::vector<double> a;
  a.reserve(v.size());
  for (const json& e : v) a.push_back(amount(e));
  return a;
}

// Frame numbers far beyond any film's, short of wrapping round when added.
constexpr uint64_t kLargestFrame = uint64_t{1} << 40;

// Pictures no codec makes larger; windows beyond are no picture's.
constexpr int kLargestSide = 1 << 16;

PixelWindow window_of(const json& j) {
  const std::invalid_argument not_within("a window is X, Y, W, H within a picture");
  std::array<uint64_t, 4> v{};
  try {
    v = wholes<4>(j, kLargestSide);
  } catch (const std::invalid_argument&) {
    throw not_within;
  }
  // Each number alone may reach 65536, so the sums are checked too: X 1 with width 65536 ends at
  // 65537 and is refused. A width or height of 0 passes, as a frame without a lit window has one.
  if (v[0] + v[2] > kLargestSide || v[1] + v[3] > kLargestSide) throw not_within;
  return PixelWindow{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
}

// A run as JSON text, onto `out` as it is made: the histogram and the
// frames' sums number by number, never built as a document or a string
// first, so that a chunk's job takes no more memory than one run.
void write_run(std::ostream& out, RunStart start, const SceneInProgress& run, bool finished) {
  const json j = {{"Start", name_of(start)}, {"First", run.first_frame}, {"Frames", run.frames()}};
  std::string head = j.dump();
  head.pop_back();  // the closing brace: the rest follows
  out << head;
  // A finished scene can take no more frames, so its final record is enough and the histogram is
  // not written. run_of() tells the two forms apart by the "Scene" key.
  if (finished) {
    const FinishedScene f = finish_scene(run);
    const HDR10PlusParsedMetaData& m = f.record;
    const json scene = {{"MaxScl", {m.maxscl[0][0], m.maxscl[0][1], m.maxscl[0][2]}},
                        {"Average", m.average_maxrgb[0]},
                        {"Distribution", distribution_values(m)},
                        {"Window", window_json(f.window)}};
    out << ",\"Scene\":" << scene.dump() << "}";
    return;
  }
  const LightStatistics& s = run.pooled;
  json pool = {{"Pixels", s.pixels},
               {"Max", {s.max_component[0], s.max_component[1], s.max_component[2]}},
               {"Window", window_json(run.window)},
               {"MeasuredArea", run.measured_area},
               {"PictureArea", run.picture_area}};
  // Either this total or "FrameSums" is written, never both; run_of() looks for "FrameSums" first
  // and asks for "Sum" only without it.
  if (!run.keep_frame_sums) pool["Sum"] = s.sum_maxrgb;
  std::string fields = pool.dump();
  fields.pop_back();
  out << ",\"Pool\":" << fields << ",\"Histogram\":[";
  // Only steps with pixels are written, as pairs: 7 pixels at step 0 and 3 at step 1000 give
  // 0,7,1000,3. The comma starts out empty because the first step written need not be step 0.
  const char* comma = "";
  for (size_t step = 0; step < s.histogram.size(); ++step) {
    if (s.histogram[step] == 0) continue;
    out << comma << step << "," << s.histogram[step];
    comma = ",";
  }
  out << "]";
  if (run.keep_frame_sums) {
    out << ",\"FrameSums\":[";
    // dump() writes enough digits to read back the same double, where the stream's default of six
    // would round the sum.
    for (size_t i = 0; i < run.frame_sums.size(); ++i) out << (i == 0 ? "" : ",") << json(run.frame_sums[i]).dump();
    out << "]";
  }
  // Closes the pool, left open above for its arrays, and then the run.
  out << "}}";
}

PartialRun run_of(const json& j) {
  PartialRun r;
  r.start = start_named(j.at("Start").get<std::string>());
  // With these limits first + frames stays far below 2^64, so parse_partial() can add them without
  // wrapping.
  const size_t first = whole(j.at("First"), kLargestFrame), frames = whole(j.at("Frames"), uint64_t{1} << 31);
  if (frames == 0) throw std::invalid_argument("a run of no frames");
  if (j.contains("Scene")) {
    const json& s = j.at("Scene");
    r.finished = true;
    r.scene.first_frame = first;
    r.scene.frames = frames;
    r.scene.window = window_of(s.at("Window"));
    // Light in the payload's steps, as measured: 0 to 10000 cd/m2.
    const auto maxscl = wholes<3>(s.at("MaxScl"), kLargestLightStep);
    const auto average = whole(s.at("Average"), kLargestLightStep);
    const auto values = wholes<kDistributionEntries>(s.at("Distribution"), kLargestLightStep);
    std::array<uint32_t, 3> maxscl_steps{};
    std::array<uint32_t, kDistributionEntries> value_steps{};
    // The casts lose nothing, as wholes() has already held each value to kLargestLightStep.
    for (size_t i = 0; i < 3; ++i) maxscl_steps[i] = static_cast<uint32_t>(maxscl[i]);
    for (size_t i = 0; i < values.size(); ++i) value_steps[i] = static_cast<uint32_t>(values[i]);
    r.scene.record = statistics_record(maxscl_steps, static_cast<uint32_t>(average), value_steps);
    return r;
  }
  const json& p = j.at("Pool");
  SceneInProgress& pool = r.pool;
  pool.first_frame = first;
  pool.frame_count = frames;
  pool.pooled.pixels = whole(p.at("Pixels"));
  const std::vector<double> max = amounts(p.at("Max"));
  if (max.size() != 3) throw std::invalid_argument("three maxima expected");
  for (int c = 0; c < 3; ++c) pool.pooled.max_component[c] = max[static_cast<size_t>(c)];
  // One entry for each step from 0 to kLargestLightStep, hence the + 1. whole() limits the step
  // below to the same bound, so it stays inside the vector.
  pool.pooled.histogram.assign(kLargestLightStep + 1, 0);
  const json& counts = p.at("Histogram");
  if (!counts.is_array() || counts.size() % 2 != 0)
    throw std::invalid_argument("the histogram holds pairs of a step and a count");
  uint64_t counted = 0;
  for (size_t i = 0; i < counts.size(); i += 2) {
    const uint64_t step = whole(counts[i], kLargestLightStep), count = whole(counts[i + 1]);
    // Added, not assigned: a step named twice counts both times, as it does in the total compared
    // with the pixels.
    pool.pooled.histogram[step] += count;
    counted += count;
  }
  if (counted != pool.pooled.pixels) throw std::invalid_argument("the histogram does not count the pixels");
  pool.window = window_of(p.at("Window"));
  pool.measured_area = whole(p.at("MeasuredArea"));
  pool.picture_area = whole(p.at("PictureArea"));
  // Each frame was measured within the run's window, of a picture no
  // larger than the largest.
  const uint64_t window_area = static_cast<uint64_t>(pool.window.width) * static_cast<uint64_t>(pool.window.height);
  if (frames > (uint64_t{1} << 31) || pool.picture_area > uint64_t{kLargestSide} * kLargestSide ||
      pool.measured_area > window_area * frames || pool.pooled.pixels != pool.measured_area)
    throw std::invalid_argument("a run's areas do not fit its window");
  if (p.contains("FrameSums")) {
    pool.frame_sums = amounts(p.at("FrameSums"));
    if (pool.frame_sums.size() != frames) throw std::invalid_argument("not one sum a frame");
  } else {
    // Only a run certain to start a scene may come with a bare total. One that starts as candidate
    // or none may be joined to the frames before it, and that takes each frame's own sum.
    if (!starts_scene(r.start)) throw std::invalid_argument("a run that may join a scene without its frames' sums");
    pool.pooled.sum_maxrgb = amount(p.at("Sum"));
  }
  return r;
}


}  // namespace

PartialIdentity film_identity(const std::string& path, size_t frames) {
  PartialIdentity id;
  struct stat st {};
  // The digest covers only the first kFilmHeadBytes, so it costs the same for a film of any
  // length; the size and the frame count tell apart films that begin alike.
  if (::stat(path.c_str(), &st) != 0 || !digest_of_file(path, kFilmHeadBytes, &id.head_digest))
    throw CommandError("cannot read " + path);
  id.size = static_cast<uint64_t>(st.st_size);
  id.frames = frames;
  return id;
}

std::string scenes_identity(const std::string& scenes, const std::vector<size_t>& starts) {
  if (scenes == "auto" || scenes == "none") return scenes;
  ContentDigest d;
  for (size_t start : starts) {
    // The line break keeps different lists apart: without it, starts 1 and 23 would give the same
    // digits as 12 and 3.
    const std::string line = std::to_string(start) + "\n";
    d.add(line.data(), line.size());
  }
  return "list " + d.hex();
}

// A shortest length of 0 is raised to 1, so that lengths capped at it never become 0; an open
// scene has at least one frame.
PartialBuilder::PartialBuilder(std::ostream& out, bool film_start, size_t shortest)
    : out_(out), film_start_(film_start), shortest_(std::max<size_t>(1, shortest)) {}

void PartialBuilder::close_run(bool next_is_cut) {
  // The opening of the JSON is written with the first run, so finish() relies on at least one
  // frame having been added.
  if (run_.frames() == 0) return;
  // The version first, then the runs as they close; what is known only at
  // the end follows them.
  out_ << (runs_ == 0 ? "{\"VelmoraPartial\":" + std::to_string(kPartialVersion) + ",\"Runs\":[" : ",");
  // A run is written as finished only when both its ends are certain: its start is a decided one
  // and the next frame surely begins another scene.
  write_run(out_, start_, run_, starts_scene(start_) && next_is_cut);
  ++runs_;
  run_ = SceneInProgress{};
}

void PartialBuilder::add(size_t frame, CutSign sign, const LightStatistics& light, const PixelWindow& window,
                         int width, int height) {
  if (frames_ == 0) {
    first_frame_ = frame;
    // The lengths the open scene may have after this frame (each capped at
    // shortest_, past which a length decides nothing): 1 where the frame
    // starts a scene, else one more than any length before it.
    std::vector<size_t> joined;
    // With a shortest length of 4 the scene may already have had 1, 2, 3 or more frames, which
    // makes 2, 3 or 4 with this one. With a shortest length of 1 the cap leaves only 1.
    for (size_t n = 2; n <= std::max<size_t>(2, shortest_); ++n) joined.push_back(std::min(n, shortest_));
    if (film_start_) {
      start_ = RunStart::film;
      lengths_ = {1};
    } else if (sign == CutSign::forced) {
      start_ = RunStart::forced;
      lengths_ = {1};
    } else if (sign == CutSign::candidate) {
      start_ = RunStart::candidate;
      lengths_ = joined;
      // If the merge does cut here, this frame is the first of its scene; both outcomes are
      // followed from now on.
      lengths_.push_back(1);
    } else {
      start_ = RunStart::none;
      lengths_ = joined;
    }
    // Unless the chunk begins the film, its first run may continue a scene of the chunk before, so
    // the sums are kept one by one.
    run_.keep_frame_sums = !film_start_;
  } else {
    bool any_cut = false, any_join = false;
    std::vector<size_t> next;
    // Asks for each possible length what a single run would do. With shortest 3, lengths 2 and 3
    // and a candidate sign, 2 joins and becomes 3 while 3 cuts and becomes 1: the answers differ,
    // and the decision is left open.
    for (size_t length : lengths_) {
      const bool cut = cuts(sign, length, shortest_);
      (cut ? any_cut : any_join) = true;
      next.push_back(cut ? 1 : std::min(length + 1, shortest_));
    }
    // std::unique drops only neighbours that are equal, hence the sort. The list then holds at
    // most shortest_ lengths, and once a single one is left every later cut is decided here.
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    lengths_ = next;
    if (any_cut) {
      // Must come before the two lines below: it writes the old run under the old start_ and then
      // resets run_, which would undo keep_frame_sums. If some length joins, the end of the old
      // run is not certain either.
      close_run(!any_join);
      start_ = any_join ? RunStart::candidate : RunStart::cut;
      run_.keep_frame_sums = any_join;
    }
  }
  run_.add_frame(frame, light, window, width, height);
  last_frame_ = frame;
  ++frames_;
}

void PartialBuilder::finish(const PartialIdentity& identity) {
  // The film's last frame ends its last scene.
  close_run(last_frame_ + 1 == identity.frames);
  const json j = {{"Input", {{"Size", identity.size}, {"Frames", identity.frames}, {"HeadDigest", identity.head_digest}}},
                  {"Options",
                   {{"Scenes", identity.scenes},
                    {"SceneThreshold", identity.scene_threshold},
                    {"MinSceneLength", identity.shortest_scene},
                    {"Crop", identity.crop},
                    {"TargetDisplay", identity.target}}},
                  {"Frames", {first_frame_, last_frame_}}};
  // Closes the array of runs, then drops the object's opening brace, so that its keys continue the
  // object begun with the version.
  out_ << "]," << j.dump().substr(1) << "\n";
}

Partial read_partial(const std::string& path, bool header_only) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw CommandError("cannot read " + path);
  // A pipe or a device has no size to hold against the limit, so it is refused before it is
  // opened.
  if (!S_ISREG(st.st_mode)) throw CommandError(path + ": a partial is a regular file");
  if (static_cast<uint64_t>(st.st_size) > kLargestPartialBytes)
    throw CommandError(path + ": larger than a partial can be (64 MiB)");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CommandError("cannot read " + path);
  return parse_partial(in, path, header_only);
}

Partial parse_partial(std::istream& in, const std::string& path, bool header_only) {
  Partial p;
  p.name = path;
  try {
    const json j = json::parse(in);
    if (!j.is_object() || !j.contains("VelmoraPartial")) throw std::invalid_argument("no VelmoraPartial version");
    if (!j.at("VelmoraPartial").is_number_unsigned() || j.at("VelmoraPartial").get<uint64_t>() != kPartialVersion)
      throw std::invalid_argument("version " + j.at("VelmoraPartial").dump() + ", this tool reads " +
                                  std::to_string(kPartialVersion));
    const json& input = j.at("Input");
    const json& options = j.at("Options");
    p.identity.size = whole(input.at("Size"));
    p.identity.frames = whole(input.at("Frames"), kLargestFrame);
    p.identity.head_digest = input.at("HeadDigest").get<std::string>();
    p.identity.scenes = options.at("Scenes").get<std::string>();
    p.identity.crop = options.at("Crop").get<std::string>();
    p.identity.scene_threshold = amount(options.at("SceneThreshold"));
    p.identity.shortest_scene = whole(options.at("MinSceneLength"), kLargestFrame);
    p.identity.target = static_cast<uint32_t>(whole(options.at("TargetDisplay"), kLargestTargetCdM2));
    const auto frames = wholes<2>(j.at("Frames"), kLargestFrame);
    p.frames = FrameRange{frames[0], frames[1]};
    if (p.frames.last < p.frames.first) throw std::invalid_argument("its frames run backwards");
    // The whole text has been parsed by now; this only saves checking and converting the runs.
    if (header_only) return p;
    size_t next = p.frames.first;
    // The runs must cover the frames without gap or overlap. For frames 100 to 149, runs of 30 and
    // 20 lead from 100 to 130 to 150, which is the last frame + 1. An empty list fails the same
    // test.
    for (const json& r : j.at("Runs")) {
      p.runs.push_back(run_of(r));
      const PartialRun& run = p.runs.back();
      const size_t first = run.finished ? run.scene.first_frame : run.pool.first_frame;
      const size_t count = run.finished ? run.scene.frames : run.pool.frames();
      if (first != next) throw std::invalid_argument("its runs do not follow each other");
      next = first + count;
    }
    if (next != p.frames.last + 1) throw std::invalid_argument("its runs do not hold its frames");
  } catch (const CommandError&) {
    // Passed on as it is, so that its message does not get the prefix added below.
    throw;
  } catch (const std::exception& e) {
    throw CommandError(path + ": not a partial of velmora generate: " + e.what());
  }
  return p;
}

CutSign sign_of(RunStart start) {
  switch (start) {
    case RunStart::candidate:
      return CutSign::candidate;
    case RunStart::forced:
    // The chunk has already weighed the scene's length here, so its cut must hold whatever the
    // shortest scene is.
    case RunStart::cut:
      return CutSign::forced;
    // Nothing comes before the film's first frame, so there is no cut to give a sign of.
    case RunStart::film:
    case RunStart::none:
      break;
  }
  return CutSign::none;
}

}  // namespace velmora_cli
