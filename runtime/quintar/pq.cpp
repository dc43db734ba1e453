#include "pq.h"
#include "velmora/luminance_units.h"

namespace quintar {

namespace {

struct Eotf12BitTable {
  float value[velmora::kLargestGridCode + 1];
  Eotf12BitTable() {
    for (uint32_t k = 0; k <= velmora::kLargestGridCode; ++k)
      value[k] = static_cast<float>(pq_eotf(k / static_cast<double>(velmora::kLargestGridCode)));
  }
};

// Built when the module is loaded, before any caller can ask for it.
const Eotf12BitTable eotf_12bit_table;

}  // namespace

const float* pq_eotf_12bit_table() { return eotf_12bit_table.value; }

}  // namespace quintar
