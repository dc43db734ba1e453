// The ST 2084 (PQ) transfer pair on absolute luminance, in double precision
// and built only on deterministic arithmetic, for placing knee points on a
// perceptual scale.
#ifndef VELMORAOOTF_PQ_LUMINANCE_H
#define VELMORAOOTF_PQ_LUMINANCE_H

namespace velmoraootf {

// Normalised PQ code (0..1) of a luminance in cd/m2. Luminances below 0 (and
// NaN) count as 0, above 10000 as 10000. Code 1 is 10000 cd/m2; 0 cd/m2
// gives about 7.3e-7, the curve's own foot.
double pq_code(double luminance);

// Luminance in cd/m2 (0..10000) of a normalised PQ code, held to [0, 1].
// Codes at or below the foot of pq_code give exactly 0.
double pq_luminance(double code);

}  // namespace velmoraootf

#endif  // VELMORAOOTF_PQ_LUMINANCE_H
