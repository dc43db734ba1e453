// The running call number of the metadata log dump.
#ifndef VELMORA_SRC_DIAGNOSTICS_METADATA_PRINT_COUNT_H
#define VELMORA_SRC_DIAGNOSTICS_METADATA_PRINT_COUNT_H

#include <atomic>
#include <cstdint>

namespace velmora {

// 0 at load; each dump adds 1 once, at every log level, and labels its lines
// with the value its own increment produced. Wraps modulo 2^32.
extern std::atomic<uint32_t> g_metadata_print_count;

}  // namespace velmora

#endif  // VELMORA_SRC_DIAGNOSTICS_METADATA_PRINT_COUNT_H
