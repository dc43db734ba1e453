// Tone-curve dump for plotting one frame's curve.
#ifndef VELMORA_DIAGNOSTICS_H
#define VELMORA_DIAGNOSTICS_H

#include "velmora/curve_params.h"
#include "velmora/export.h"
#include "velmora/host_records.h"

// Writes "tmp_tonemap_dump_0000.txt" in the working directory: the display
// range, the grid (when enabled) and 1024 (input, curve output) pairs at PQ
// codes 0, 4, ..., 4092. input_scale multiplies each input before the curve.
VELMORA_API void debug_dump_to_file_tone_mapping_curve(const TMParams_perCase* params,
                                                       const HDR10PlusCurveParams* curve,
                                                       float input_scale, const DynamicGrid* grid);

#endif  // VELMORA_DIAGNOSTICS_H
