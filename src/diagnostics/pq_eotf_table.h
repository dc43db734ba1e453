// The SMPTE ST 2084 EOTF of every 12-bit code k / 4095, as linear light
// (1.0 = 10000 cd/m2) rounded to nine decimals.
#ifndef VELMORA_SRC_DIAGNOSTICS_PQ_EOTF_TABLE_H
#define VELMORA_SRC_DIAGNOSTICS_PQ_EOTF_TABLE_H

namespace velmora {

extern const double pq_eotf_table[4096];

}  // namespace velmora

#endif  // VELMORA_SRC_DIAGNOSTICS_PQ_EOTF_TABLE_H
