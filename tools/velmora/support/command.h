// What every subcommand shares: the streams it writes to, the errors it
// ends with, and its exit status.
#ifndef VELMORA_TOOLS_SUPPORT_COMMAND_H
#define VELMORA_TOOLS_SUPPORT_COMMAND_H

#include <ostream>
#include <stdexcept>
#include <string>

namespace velmora_cli {

struct Io {
  std::ostream& out;
  std::ostream& err;
  // Standard error is a terminal: progress lines are worth drawing.
  bool err_is_terminal = false;
};

// A failure with a message for the user; the tool prints "velmora: " and
// the message and exits with status 1.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line that asks for what the tool cannot do (no input, options
// that exclude each other): exits with status 2, as CLI11's own do.
class UsageError : public CommandError {
 public:
  using CommandError::CommandError;
};

// The subcommand's result, set by its callback.
struct CommandResult {
  int status = 0;
};

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_SUPPORT_COMMAND_H
