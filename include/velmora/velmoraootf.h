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
//                 bezier_curve_anchors, average_maxrgb) and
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
//    moves towards the identity, which it reaches at D = S. With the weight
//    w = ((S - D) / (S - T))^1.4 (1 at D = T, 0 at D = S):
//      knee x   Kx
//      knee y   w * Ky * T / D + (1 - w) * Kx * D / S
//      Pk       w * Pk + (1 - w) * k / n        (k / n: the straight line)
//    Ky * T / D keeps the knee's luminance on the brighter display.
//
// 4. Curve, D < T' with T' = min(T, S) (display dimmer than the target):
//    compressed harder as D falls, with the weight u = D / T' (1 at D = T'):
//      knee     (u * Kx, u * Ky)                (slides along its own line)
//      Pk       u * Pk + (1 - u),  k >= 2
//      P1       u * P1 + (1 - u) * C
//    where C is the first anchor that continues the knee's slope into the
//    Bezier segment for the new knee (kx, ky): min(sigma / n, 1) with
//    sigma = (ky / kx)(1 - kx) / (1 - ky), or 1 / n when kx is 0 or ky is 1.
//    P1 moves to C gradually so that the curve at D = T' is the metadata
//    curve itself; far below T' the slope is continuous at the knee.
//    A knee at the end of the input range (Kx = 1) has no Bezier segment: the
//    curve is the gain Ky, which rises instead as u * Ky + (1 - u).
//
//    T >= S: the curve has no room of its own to reach the identity at D = S,
//    so it is compressed as in rule 4 with u = D / S, and above
//    D0 = S * S / T moved towards the identity as in rule 3 with
//    w = ((S - D) / (S - D0))^1.4, Kx and Ky being the compressed knee (no
//    T / D factor). D0 is S when T = S and falls towards 0 as T grows, so
//    the curve is continuous in D and in S.
//
// 5. No curve (tone_mapping_flag[0] != 1, or T = 0): a curve derived from the
//    scene, on the PQ (ST 2084) code scale, where Q(L) is the code of L cd/m2:
//      rho      Q(average_maxrgb[0] * 0.1) / Q(S), held to [0.1, 0.8]
//      source   Qk = rho * Q(S)
//      output   Qo = rho * Q(D) + lambda * (Qk - rho * Q(D)),
//               lambda = (1 - rho) * Q(D) / Q(S): the same place on the
//               display's range, pulled towards the source code, more so for
//               darker knees. Qo <= Qk and Qo <= 0.96 * Q(D).
//      knee     Kx = L(Qk) / S, Ky = L(Qo) / D (L the inverse of Q)
//      order    n = clamp(ceil(sigma), 2, 16), sigma as in rule 4 (1 when
//               Kx is 0 or Ky is 1)
//      anchors  P1 = min(sigma / n, 1), P2 .. P(n-1) = 1
//    monotone, slope-continuous at the knee, flat at the peak for n >= 3,
//    and the identity in the limit D -> S.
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
