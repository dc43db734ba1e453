// What `velmora --version` prints: the tool's version and the library's
// revision.
#ifndef VELMORA_TOOLS_HOST_TOOL_VERSION_H
#define VELMORA_TOOLS_HOST_TOOL_VERSION_H

#include <string>

namespace velmora_cli {

// The tool's own version, "MAJOR.MINOR" of the project: what --version
// and the JSON it writes (ToolInfo) name.
const char* tool_version();

// "velmora 1.0, libvelmora revision 2896.0" (the library answers only when
// its run-time modules are bound; else the line says so).
std::string tool_version_text();

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_TOOL_VERSION_H
