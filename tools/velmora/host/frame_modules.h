// The run-time modules' operations a frame's plan and steps call, bound in
// the tool's process as the library binds them.
#ifndef VELMORA_TOOLS_HOST_FRAME_MODULES_H
#define VELMORA_TOOLS_HOST_FRAME_MODULES_H

#include "pipeline/frame_plan.h"

namespace velmora_cli {

// libquintar.so's and libvelmoraootf.so's operations, loaded once for the
// process and kept. Throws CommandError when a module or an operation is
// missing.
const velmora::FrameModules& frame_modules();

// What frame_modules() uses: fills `modules` and returns null, or returns
// the name of the module that is missing. Built without type information,
// like the SharedModule it holds, so it throws nothing.
const char* bind_frame_modules(velmora::FrameModules* modules);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_FRAME_MODULES_H
