/*
 * Binds the run-time modules on first use and shares them with later callers.
 */
#include "host/frame_modules.h"

#include <string>

#include "support/command.h"

namespace velmora_cli {

const velmora::FrameModules& frame_modules() {
  struct Bound {
    velmora::FrameModules modules{};
    const char* missing = nullptr;
  };
  static const Bound bound = [] {
    Bound b;
    b.missing = bind_frame_modules(&b.modules);
    return b;
  }();
  // A failed binding is cached too, so later calls throw without trying again.
  if (bound.missing != nullptr) throw CommandError(std::string("the run-time module ") + bound.missing + " is not available");
  return bound.modules;
}

}  // namespace velmora_cli
