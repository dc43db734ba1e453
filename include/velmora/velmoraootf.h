// libvelmoraootf.so: the tone-curve parameters that libvelmora asks for
// once per frame, adapted to the display actually attached.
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

// Fills every byte of `curve` with the knee-plus-Bezier curve that maps this
// frame onto the display.
//   metadata:     the decoded record; only window 0 is read
//                 (tone_mapping_flag, knee_point_x/y, num_bezier_curve_anchors,
//                 bezier_curve_anchors) and
//                 targeted_system_display_maximum_luminance.
//   display_peak: the display's peak luminance D, cd/m2, finite and > 0.
//   scene_peak:   the frame's peak luminance S, cd/m2, finite and >= 0.
//
// The curve, as libvelmora evaluates it: its input x is maxRGB relative to
// max(D, S), its output relative to D; Ky / Kx * x up to the knee (Kx, Ky),
// Ky + (1 - Ky) * B(t) above it with t = (x - Kx) / (1 - Kx) and B the
// Bezier sum of order n over P0 = 0, P1 .. P(n-1), Pn = 1. The library's own
// dark segment near black comes first and is not shaped here.
//
// Guarantees, for any record and any luminances: Kx, Ky and every anchor are
// finite and in [0, 1]; at most 15 anchors; the anchors never fall, so the
// curve never falls; unused anchors and the padding are 0. All arithmetic is
// double precision + - * / and the module's own exp and log, rounded to
// float once at the end: the same bits on every architecture.
//
// Exact top: the library computes t at input 1 as (1 - Kx) * (1 / (1 - Kx))
// in single precision, which for about one Kx in six is just below 1 and
// ends the curve a hair under the display's peak. Such a Kx is replaced by
// the nearest float for which t is exactly 1 (at most 6.3e-5 away, about a
// quarter of a 12-bit knee code, and at most 0.04 % of Kx; typically 1e-7),
// so every curve with Kx < 1 ends at 1.
//
// Rules, in the order they are tried. T is
// targeted_system_display_maximum_luminance, in cd/m2.
//
// 1. D >= S: the identity, knee (1, 1) and no anchors: the linear segment of
//    slope 1 spans the whole range, so every input above the library's dark
//    segment maps to itself.
//
// 2. Window 0 carries a curve (tone_mapping_flag[0] == 1 and T > 0): its
//    knee Kx = knee_point_x / 4095, Ky = knee_point_y / 4095 and anchors
//    Pk = anchor / 1023, codes above 4095 (1023) taken as 4095 (1023), at
//    most 15 anchors, each anchor raised to at least the one before it. When
//    D equals T (T < S) this curve is returned unchanged, to the bit (Kx up
//    to the exact-top step above).
//
// 3. Curve, T < D < S (display brighter than the curve's target): the curve
//    moves towards y = x, which is the identity at D = S. With the weight
//    w = ((S - D) / (S - T))^1.4 (1 at D = T, 0 at D = S):
//      knee x   Kx
//      knee y   w * Ky * T / D + (1 - w) * Kx
//      Pk       w * Pk + (1 - w) * k / n        (k / n: the straight line)
//    Ky * T / D keeps the knee's luminance on the brighter display; y = x
//    shows every input at D / S of its light, which moves in proportion to
//    D, so that no output changes much faster than the display's peak.
//
// 4. Curve, D < T' with T' = min(T, S) (display dimmer than the target), with
//    the gain g = T' / D > 1: in units of D a level v = g * y (y the
//    metadata curve's output) runs up to the curve's top g * y(1). What the
//    curve shows on the target keeps its luminance up to the kept level,
//    kept = max(1 / top, 0.1) of D, and a highlight shoulder above it takes
//    the compression: it leaves v <= kept as it is and maps the rest
//    through kept + (1 - kept) a s / (1 + (a - 1) s), s = (v - kept) /
//    (top - kept), a = (top - kept) / (1 - kept): slope 1 at kept, reaching
//    1 (the display's peak) at the top, never flat.
//      knee     the linear segment keeps its absolute gain (slope g Ky / Kx);
//               where g Ky exceeds kept the knee slides down that line to
//               output kept. A knee at the origin gets one where the curve
//               reaches kept (1 - 1 / top)^2 / g. A knee at the end (Kx = 1,
//               a pure gain) keeps g Ky while that is at most 1.
//      anchors  order 16: the metadata curve over the new segment's stretch
//               as 17 control values (where the knee kept its input, its
//               own polynomial raised to order 16; where it slid, the old
//               linear segment up to the old knee and the old control
//               polygon past it), each passed through the shoulder; P1 set
//               so that the segment leaves the knee with the slope the
//               shoulder gives the curve there, at most the highest anchor
//               1 - 1 / 1024 (every shaped anchor is held there, which
//               keeps the library's single-precision sum from rounding
//               above the peak). At D = T' the metadata curve itself.
//    Where g makes the linear segment steeper than any Bezier segment of
//    order 16 can leave it (ToS-s01 near T / 8), P1 takes that highest
//    anchor and the kink at the knee is deeper than the metadata's.
//
//    T >= S: the curve has no room of its own to reach the identity at D = S,
//    so it is shaped as above with g = S / D, and above D0 = S * S / T moved
//    towards the identity as in rule 3 with w = ((S - D) / (S - D0))^1.4,
//    the knee's output going towards the luminance of its input (Kx S / D,
//    at most 1), so that the shadows keep their level across the band. D0
//    is S when T = S and falls towards 0 as T grows: continuous in D and S.
//
// 5. No curve (tone_mapping_flag[0] != 1, or T = 0): the record names no
//    target, so the scene light is the reference: the identity, as a
//    display at the scene peak shows the frame, shaped as in rule 4 for a
//    pure gain of 1 with g = S / D and kept = max(1 / g, 0.25): levels up
//    to a quarter of the display's peak (more on displays nearer S) keep
//    their own luminance, and the shoulder above them reaches the display's
//    peak at S. The statistics of the record do not enter; monotone,
//    continuous in D and S, and the identity in the limit D -> S.
//
// Returns 0. Returns -22 when `curve` is null (nothing written), or when
// `metadata` is null or a luminance is outside its range (the identity is
// written).
int32_t get_adjusted_curve_params(const HDR10PlusParsedMetaData* metadata,
                                  HDR10PlusCurveParams* curve, float display_peak,
                                  float scene_peak);

// Writes VELMORAOOTF_VERSION_MAJOR and VELMORAOOTF_VERSION_MINOR; returns 0,
// or -22 when either pointer is null.
int32_t get_version_ootf(int32_t* major, int32_t* minor);

}  // extern "C"

#endif  // VELMORA_VELMORAOOTF_H
