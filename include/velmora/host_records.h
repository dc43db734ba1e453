// Records exchanged with the display host once per frame.
//
// The host is built separately, so every layout here is binding byte for
// byte: little-endian, offsets from the start of the record. The
// static_asserts at the end pin each size and offset.
#ifndef VELMORA_HOST_RECORDS_H
#define VELMORA_HOST_RECORDS_H

#include <cstddef>
#include <cstdint>

#include "velmora/grid_limit.h"

// Target display and LUT size; written by the host, read by the library.
struct TMParams_perCase {
  // Peak luminance of the target display, cd/m2. Must be finite and > 0.
  float max_luminance;
  // Black level of the target display, cd/m2; 0 <= min < max. The tone
  // curve works with the ratio min_luminance / max_luminance.
  float min_luminance;
  // Host fields the library never reads.
  uint8_t host_reserved[12];
  // N, the number of LUT points per axis: 0 to 17.
  uint8_t grid_size;
};

// The dynamic-metadata block of a frame, at byte 46 of FrameColorMetadata.
struct DynamicMetadataBlock {
  // 1 when the payload carries HDR10+ metadata, else 0; written by
  // validate_dynamic_metadata().
  uint8_t valid;
  // The ITU-T T.35 bytes, starting with the country code.
  uint8_t payload[1025];
  // Payload bytes in use: 0 to 1025.
  uint16_t length;
};

// The host's per-frame colour metadata. Only the dynamic-metadata block is
// read; the bytes before it belong to the host.
struct FrameColorMetadata {
  uint8_t host_colour_description[46];
  DynamicMetadataBlock dynamic_metadata;
};

// The three planes of an N x N x N LUT, N^3 floats each, owned by the host.
// Functions that work on planes take a pointer to these three pointers
// (float**): plane[0] is R, plane[1] G, plane[2] B.
struct LutPlanes {
  float* plane[3];
};

// Per-channel grid of the LUT, filled by the library.
struct DynamicGrid {
  // Entry i: the grid's i-th code value (0..4095) for R, G and B, then a
  // fourth word the library never writes. Only entries 0..N-1 are written.
  uint32_t points[velmora::kMaxGridSize][4];
  // Set to 1 when the library has filled the grid.
  uint8_t enable;
  // Padding, never written.
  uint8_t reserved[3];
  // Bit depth of the code values: 12.
  uint32_t bit_depth;
};

static_assert(sizeof(TMParams_perCase) == 24, "TMParams_perCase layout");
static_assert(offsetof(TMParams_perCase, max_luminance) == 0, "TMParams_perCase layout");
static_assert(offsetof(TMParams_perCase, min_luminance) == 4, "TMParams_perCase layout");
static_assert(offsetof(TMParams_perCase, host_reserved) == 8, "TMParams_perCase layout");
static_assert(offsetof(TMParams_perCase, grid_size) == 20, "TMParams_perCase layout");

static_assert(sizeof(DynamicMetadataBlock) == 1028, "DynamicMetadataBlock layout");
static_assert(offsetof(DynamicMetadataBlock, valid) == 0, "DynamicMetadataBlock layout");
static_assert(offsetof(DynamicMetadataBlock, payload) == 1, "DynamicMetadataBlock layout");
static_assert(offsetof(DynamicMetadataBlock, length) == 1026, "DynamicMetadataBlock layout");

static_assert(sizeof(FrameColorMetadata) == 1074, "FrameColorMetadata layout");
static_assert(offsetof(FrameColorMetadata, dynamic_metadata) == 46, "FrameColorMetadata layout");
static_assert(offsetof(FrameColorMetadata, dynamic_metadata) +
                      offsetof(DynamicMetadataBlock, payload) == 47,
              "FrameColorMetadata layout");
static_assert(offsetof(FrameColorMetadata, dynamic_metadata) +
                      offsetof(DynamicMetadataBlock, length) == 1072,
              "FrameColorMetadata layout");

static_assert(sizeof(LutPlanes) == 24, "LutPlanes layout");
static_assert(offsetof(LutPlanes, plane) == 0, "LutPlanes layout");

static_assert(sizeof(DynamicGrid) == 280, "DynamicGrid layout");
static_assert(offsetof(DynamicGrid, points) == 0, "DynamicGrid layout");
static_assert(offsetof(DynamicGrid, enable) == 272, "DynamicGrid layout");
static_assert(offsetof(DynamicGrid, reserved) == 273, "DynamicGrid layout");
static_assert(offsetof(DynamicGrid, bit_depth) == 276, "DynamicGrid layout");

#endif  // VELMORA_HOST_RECORDS_H
