// The T.35 payloads of real HDR10+ streams under tests/data/hdr10plus: one
// payload per line of <stream>.t35.hex, in hex digits, in decoding order.
#ifndef VELMORA_TESTS_SUPPORT_T35_FIXTURES_H
#define VELMORA_TESTS_SUPPORT_T35_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace velmora_test {

// Pairs of hex digits to bytes ("b500" -> {0xb5, 0x00}); an odd last digit
// is ignored.
std::vector<uint8_t> hex_bytes(const std::string& hex);

// Every payload of tests/data/hdr10plus/<stream>.t35.hex; throws when the
// file cannot be read.
std::vector<std::vector<uint8_t>> t35_fixture(const std::string& stream);

// The streams that have a .t35.hex file, sorted by file name.
std::vector<std::string> t35_fixture_streams();

}  // namespace velmora_test

#endif  // VELMORA_TESTS_SUPPORT_T35_FIXTURES_H
