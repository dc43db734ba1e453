// A chunk of a film measured by `generate --partial`, and the partials read
// back by `merge`, which pools them into what one run writes.
//
// A chunk cannot know the length of the scene open at its first frame, and
// a scene cut depends on it (at least kShortestScene frames to a scene). So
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
#include "commands/scene_cuts.h"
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
  bool operator==(const PartialIdentity& o) const {
    return size == o.size && frames == o.frames && head_digest == o.head_digest && scenes == o.scenes &&
           crop == o.crop && target == o.target;
  }
};

// Identity of the film at `path`, and the --scenes option as it counts
// (a scene file by its content).
PartialIdentity film_identity(const std::string& path, size_t frames);
std::string scenes_identity(const std::string& scenes);

// How a run of a partial begins.
enum class RunStart {
  film,       // the film's first frame
  seam,       // a chunk's first frame, --scenes auto: the merge compares the neighbours' bands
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
  // is the film's.
  PartialBuilder(std::ostream& out, bool film_start);
  // Frame `frame` with the sign it gives of a cut before it (ignored for
  // the chunk's first), its bands and its measurement.
  void add(size_t frame, CutSign sign, const CutBands& bands, const LightStatistics& light, const PixelWindow& window,
           int width, int height);
  // After the last frame: the rest of the partial.
  void finish(const PartialIdentity& identity);

 private:
  void close_run(bool next_is_cut);
  std::ostream& out_;
  bool film_start_;
  size_t first_frame_ = 0, last_frame_ = 0, frames_ = 0;
  CutBands first_bands_{}, last_bands_{};
  std::vector<size_t> lengths_;  // the lengths the open scene may have, each at most kShortestScene
  RunStart start_ = RunStart::none;
  SceneInProgress run_;
  size_t runs_ = 0;  // written
};

// A partial read back.
struct Partial {
  std::string name;
  PartialIdentity identity;
  FrameRange frames;
  CutBands first_bands{}, last_bands{};
  std::vector<PartialRun> runs;
};

// Reads the partial at `path`; throws CommandError naming it when it is
// not one. With `header_only` the runs are left out.
Partial read_partial(const std::string& path, bool header_only);
// The same for a partial's text, `path` naming it in messages.
Partial parse_partial(std::istream& in, const std::string& path, bool header_only);

// The sign a run's start gives of a cut before it, `previous_bands` those
// of the frame before a seam.
CutSign sign_of(RunStart start, const CutBands& previous_bands, const CutBands& first_bands);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_GENERATE_PARTIAL_H
