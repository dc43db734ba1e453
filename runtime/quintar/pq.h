// SMPTE ST 2084 (PQ) transfer functions in double precision on the
// normalised scales: code in [0, 1] (code value / max code), linear light in
// [0, 1] with 1.0 = 10000 cd/m2.
#ifndef QUINTAR_PQ_H
#define QUINTAR_PQ_H

namespace quintar {

// EOTF: normalised code to normalised linear light. Input clamped to [0, 1].
double pq_eotf(double code);
// Inverse EOTF: normalised linear light to normalised code. Input clamped.
double pq_inverse_eotf(double linear);

// pq_eotf(k / 4095) rounded to float, for every integral 12-bit code k.
const float* pq_eotf_12bit_table();

}  // namespace quintar

#endif  // QUINTAR_PQ_H
