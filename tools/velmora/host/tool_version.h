// What `velmora --version` prints: the tool's version and the library's
// revision.
#ifndef VELMORA_TOOLS_HOST_TOOL_VERSION_H
#define VELMORA_TOOLS_HOST_TOOL_VERSION_H

#include <string>

namespace velmora_cli {

// "velmora 1.0, libvelmora revision 2896.0" (the library answers only when
// its run-time modules are bound; else the line says so).
std::string tool_version_text();

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_TOOL_VERSION_H
