#include "diagnostics/pq_eotf_table.h"

namespace velmora {

// Decimal literals: each entry is the double nearest to its nine-decimal
// value.
const double pq_eotf_table[4096] = {
#include "diagnostics/pq_eotf_table.inc"
};

}  // namespace velmora
