// libvelmora: per-frame HDR10+ display tone-mapping LUTs.
//
// A host loads libvelmora.so (which binds its two run-time modules at load)
// and, once per frame, calls tone_mapping_core_HDR10Plus() with the display,
// the frame's metadata and buffers for the LUT and its grid.
#ifndef VELMORA_VELMORA_H
#define VELMORA_VELMORA_H

#include <cstdint>

#include "velmora/export.h"
#include "velmora/host_records.h"

extern "C" {

// Builds the frame's 3D LUT. Returns 0 on success; -22 when an argument is
// invalid, the run-time modules are not usable (logged) or the payload is
// truncated; -12 when the frame's work arrays (2 * N^3 floats, at most
// 39 KiB) cannot be allocated. On -22 and -12 nothing has been written.
// The codes are named in velmora/status.h.
VELMORA_API int32_t tone_mapping_core_HDR10Plus(const TMParams_perCase* params,
                                                const FrameColorMetadata* meta, LutPlanes* planes,
                                                DynamicGrid* grid);

// Sets block->valid to 1 ("validData = TRUE" on standard output) when the
// payload starts with the HDR10+ T.35 header (B5 00 3C 00 01 04) and holds at
// least 11 bytes, else to 0 ("validData = FALSE!").
VELMORA_API void validate_dynamic_metadata(DynamicMetadataBlock* block);

// The library's revision (2896.0). -22 for a null pointer, -95 when the
// run-time modules are not usable; nothing is written then.
VELMORA_API int32_t get_revision_velmora(uint32_t* major, uint32_t* minor);

}  // extern "C"

#endif  // VELMORA_VELMORA_H
