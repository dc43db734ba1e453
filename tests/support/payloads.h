// Payloads that exercise the pipeline: crafted edge cases and real ones.
#ifndef VELMORA_TESTS_SUPPORT_PAYLOADS_H
#define VELMORA_TESTS_SUPPORT_PAYLOADS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velmora_test {

// Name and bytes of every payload of the golden LUT table.
std::vector<std::pair<std::string, std::vector<uint8_t>>> golden_payloads();

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_PAYLOADS_H
