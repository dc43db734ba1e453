// The core module's PQ transfer functions: the shared double-precision pair
// and a float table of the EOTF at every whole 12-bit code.
#ifndef QUINTAR_PQ_H
#define QUINTAR_PQ_H

#include "common/pq_transfer.h"

namespace quintar {

using pq_transfer::pq_eotf;
using pq_transfer::pq_inverse_eotf;

// pq_eotf(k / 4095) rounded to float, for every integral 12-bit code k.
const float* pq_eotf_12bit_table();

}  // namespace quintar

#endif  // QUINTAR_PQ_H
