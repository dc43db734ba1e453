// The library's main entry and its start-up.
#include "velmora/velmora.h"

#include "modules/logging.h"
#include "modules/module_bindings.h"

namespace velmora {

// Start-up runs in definition order: the log level is 1 from constant
// initialisation, then the property is read, then the module binding object
// is constructed. The runtime registers its destruction with this library's
// exit handlers, so it runs at unload.
int32_t g_log_level = 1;

namespace {
struct LogLevelAtLoad {
  LogLevelAtLoad() { g_log_level = read_log_level_property(); }
} const log_level_at_load;
}  // namespace

Hdr10 g_hdr10;

}  // namespace velmora
