/*
 * Reports a fixed revision pair, but only while the module bindings are valid; a refused call
 * returns a status and leaves both outputs unwritten.
 */
#include "bindings/module_bindings.h"
#include "velmora/status.h"
#include "velmora/velmora.h"

namespace {
constexpr uint32_t kRevisionMajor = 2896;
constexpr uint32_t kRevisionMinor = 0;
using velmora::kInvalidArgument;
using velmora::kNotSupported;
}  // namespace

extern "C" int32_t get_revision_velmora(uint32_t* major, uint32_t* minor) {
  if (major == nullptr || minor == nullptr) return kInvalidArgument;
  if (!velmora::g_hdr10.valid) return kNotSupported;
  *major = kRevisionMajor;
  *minor = kRevisionMinor;
  return 0;
}
