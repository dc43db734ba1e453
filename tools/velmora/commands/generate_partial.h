// A chunk of a film measured by `generate --partial`, and the partials read
// back by `merge`, which pools them into what one run writes.
//
// A chunk decides whether the pictures change at each of its frames from
// the frames around it (it measures a few before and after its range), but
// it cannot know the length of the scene open at its first frame, and a cut
// depends on it (--min-scene-length frames to a scene at least). So
// the chunk follows every length that scene may have: where they all make
// the same decision the chunk decides, and elsewhere (a few frames after
// its start, as a rule) it leaves the frame's sign to the merge. The frames
// are kept as runs, each begun by a decided cut or by an open decision;
// a run between two decided cuts is a finished scene and is kept as its
// record, any other as its pooled statistics (the histogram of maxRGB at
// the payload's 0.1 cd/m2 steps, the maxima, each frame's sum, the pixel
// counts and the crop windows), which the merge pools exactly.
#ifndef VELMORA_TOOLS_COMMANDS_GENERATE_PARTIAL_H
#define VELMORA_TOOLS_COMMANDS_GENERATE_PARTIAL_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/frame_ranges.h"
#include "commands/cut_signs.h"
#include "commands/scene_pooling.h"

namespace velmora_cli {

// The partial format's version, written as "VelmoraPartial".
constexpr int kPartialVersion = 1;

// What makes partials belong together: the film (its size, frame count and
// a digest of its first bytes, which hold its headers and first frames)
// and the options that change the result.
struct PartialIdentity {
  uint64_t size = 0;
  size_t frames = 0;
  std::string head_digest;
  std::string scenes;  // auto, none or "file DIGEST"
  std::string crop;
  uint32_t target = 0;
  double scene_threshold = 0;
  size_t shortest_scene = 0;
  bool operator==(const PartialIdentity& o) const {
    return size == o.size && frames == o.frames && head_digest == o.head_digest && scenes == o.scenes &&
           crop == o.crop && target == o.target && scene_threshold == o.scene_threshold &&
           shortest_scene == o.shortest_scene;
  }
};

// Identity of the film at `path`, and the --scenes option as it counts (a
// scene list by its starts).
PartialIdentity film_identity(const std::string& path, size_t frames);
std::string scenes_identity(const std::string& scenes, const std::vector<size_t>& starts);

// How a run of a partial begins.
enum class RunStart {
  film,       // the film's first frame
  candidate,  // CutSign::candidate, left to the merge
  forced,     // CutSign::forced
  none,       // CutSign::none
  cut,        // decided: a scene starts here
};

// One run of frames of a partial.
struct PartialRun {
  RunStart start = RunStart::none;
  bool finished = false;
  FinishedScene scene;    // finished
  SceneInProgress pool;   // else; its frame sums kept unless start is cut
};

// Takes a chunk's frames one by one and writes its partial.
class PartialBuilder {
 public:
  // Writes onto `out` as runs close; `film_start`: the chunk's first frame
  // is the film's; `shortest`: frames to a scene at least.
  PartialBuilder(std::ostream& out, bool film_start, size_t shortest);
  // Frame `frame` with the sign it gives of a cut before it and its
  // measurement.
  void add(size_t frame, CutSign sign, const LightStatistics& light, const PixelWindow& window, int width, int height);
  // After the last frame: the rest of the partial.
  void finish(const PartialIdentity& identity);

 private:
  void close_run(bool next_is_cut);
  std::ostream& out_;
  bool film_start_;
  size_t shortest_;
  size_t first_frame_ = 0, last_frame_ = 0, frames_ = 0;
  std::vector<size_t> lengths_;  // the lengths the open scene may have, each at most shortest_
  RunStart start_ = RunStart::none;
  SceneInProgress run_;
  size_t runs_ = 0;  // written
};

// A partial read back.
struct Partial {
  std::string name;
  PartialIdentity identity;
  FrameRange frames;
  std::vector<PartialRun> runs;
};

// Reads the partial at `path`; throws CommandError naming it when it is
// not one. With `header_only` the runs are left out.
Partial read_partial(const std::string& path, bool header_only);
// The same for a partial's text, `path` naming it in messages.
Partial parse_partial(std::istream& in, const std::string& path, bool header_only);

// The sign a run's start gives of a cut before it.
CutSign sign_of(RunStart start);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_GENERATE_PARTIAL_H
