// libvelmoraootf.so: the tone-curve parameters that libvelmora asks for
// once per frame.
//
// Loaded by name ("velmoraootf") when libvelmora is loaded; operations are
// exported unmangled.
#ifndef VELMORA_VELMORAOOTF_H
#define VELMORA_VELMORAOOTF_H

#include <cstdint>

#include "velmora/curve_params.h"
#include "velmora/parsed_metadata.h"

#define VELMORAOOTF_VERSION_MAJOR 1804
#define VELMORAOOTF_VERSION_MINOR 0

extern "C" {

// Fills knee_point_x, knee_point_y, num_bezier_curve_anchors (at most 15)
// and that many bezier_curve_anchors of `curve` (the rest are zeroed), all
// finite and in [0, 1], for any record. The curve's input is maxRGB relative
// to max(display, scene), its output relative to the display.
//   metadata:     the decoded record; window 0 is used.
//   display_peak: the display's peak luminance D, cd/m2.
//   scene_peak:   the frame's peak luminance S, cd/m2.
// D >= S (or either not a positive finite number): the identity curve,
// knee (0, 0) and no anchors. Otherwise window 0's knee point and anchors
// (knee / 4095, anchors / 1023) when its tone_mapping_flag is 1, made
// non-decreasing; else a default curve: knee (0.5 * D / S, 0.5), below which
// the scene is shown unchanged, then a Bezier segment of order
// n = clamp(ceil(sigma), 2, 16), sigma = (Ky / Kx)(1 - Kx) / (1 - Ky), with
// P1 = min(sigma / n, 1) and the other anchors 1: monotone, slope-continuous
// at the knee and flat at the peak. Returns 0.
int32_t get_adjusted_curve_params(const HDR10PlusParsedMetaData* metadata,
                                  HDR10PlusCurveParams* curve, float display_peak,
                                  float scene_peak);

// Writes VELMORAOOTF_VERSION_MAJOR and VELMORAOOTF_VERSION_MINOR.
int32_t get_version_ootf(int32_t* major, int32_t* minor);

}  // extern "C"

#endif  // VELMORA_VELMORAOOTF_H
