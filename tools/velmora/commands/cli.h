// The velmora command line: every subcommand, registered on one CLI11 app.
#ifndef VELMORA_TOOLS_COMMANDS_CLI_H
#define VELMORA_TOOLS_COMMANDS_CLI_H

#include <iosfwd>

namespace velmora_cli {

// Runs the tool on argv as main() would, writing to `out` and `err`, and
// returns the exit status: 0 on success, 1 on a failure, 2 on a usage error.
int run_velmora(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_CLI_H
