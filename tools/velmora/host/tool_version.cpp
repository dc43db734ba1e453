/*
 * Joins the tool's compile-time version with the revision the library reports at run time; a
 * non-zero status takes the revision's place in the text, so a line comes out either way.
 */
#include "host/tool_version.h"

#include <cstdint>

#include "velmora/velmora.h"

namespace velmora_cli {

const char* tool_version() { return VELMORA_TOOL_VERSION; }

std::string tool_version_text() {
  uint32_t major = 0, minor = 0;
  const int32_t status = get_revision_velmora(&major, &minor);
  const std::string library =
      status == 0 ? "libvelmora revision " + std::to_string(major) + "." + std::to_string(minor)
                  : "libvelmora revision unknown (run-time modules not usable, status " + std::to_string(status) + ")";
  return std::string("velmora ") + tool_version() + ", " + library;
}

}  // namespace velmora_cli
