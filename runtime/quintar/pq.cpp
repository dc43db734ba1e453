#include "pq.h"

namespace quintar {

namespace {

struct Eotf12BitTable {
  float value[4096];
  Eotf12BitTable() {
    for (int k = 0; k < 4096; ++k) value[k] = static_cast<float>(pq_eotf(k / 4095.0));
  }
};

// Built when the module is loaded, before any caller can ask for it.
const Eotf12BitTable eotf_12bit_table;

}  // namespace

const float* pq_eotf_12bit_table() { return eotf_12bit_table.value; }

}  // namespace quintar
