// Payloads whose header the library's validity test rejects are not
// HDR10+: commands that show or use their metadata refuse them, unless
// told to go on (--force), and then warn.
#ifndef VELMORA_TOOLS_COMMANDS_PAYLOAD_HEADER_CHECK_H
#define VELMORA_TOOLS_COMMANDS_PAYLOAD_HEADER_CHECK_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "commands/decoded_frames.h"

namespace velmora_cli {

// "country 0xB4, provider 0x003D, oriented code 0x0002, application
// identifier 5": the header the payload carries.
std::string t35_header_text(const std::vector<uint8_t>& payload);

// Checks every payload of `d` with validate_dynamic_metadata(). A rejected
// one throws CommandError naming the frame and the header it carries; with
// `force`, one warning on `err` counts them instead.
void check_payload_headers(const DecodedInput& d, bool force, std::ostream& err);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_PAYLOAD_HEADER_CHECK_H
