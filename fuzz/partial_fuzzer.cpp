// Any byte string as a partial of `generate --partial` for the merge: it is
// refused with a CommandError naming it, or read, and then its runs pool
// into scenes and records as the merge pools them, with no read, write or
// arithmetic astray however its numbers lie.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "commands/generate_partial.h"
#include "commands/scene_pooling.h"
#include "support/command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  velmora_cli::Partial partial;
  try {
    partial = velmora_cli::parse_partial(in, "fuzz.json", false);
  } catch (const velmora_cli::CommandError&) {
    return 0;
  }
  velmora_cli::SceneInProgress scene;
  for (const velmora_cli::PartialRun& run : partial.runs) {
    if (velmora_cli::cuts(velmora_cli::sign_of(run.start), scene.frames(), partial.identity.shortest_scene)) {
      (void)velmora_cli::finish_scene(std::move(scene));
      scene = velmora_cli::SceneInProgress{};
    }
    if (!run.finished) scene.add_run(run.pool);
  }
  (void)velmora_cli::finish_scene(std::move(scene));
  return 0;
}
