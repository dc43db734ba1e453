// What every subcommand shares: the streams it writes to, and how it
// registers itself.
#ifndef VELMORA_TOOLS_COMMANDS_COMMAND_H
#define VELMORA_TOOLS_COMMANDS_COMMAND_H

#include <CLI/CLI.hpp>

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

// Each adds its subcommand to `app`; the subcommand's callback runs it and
// stores its exit status in `result`. Exceptions reach run_velmora().
void add_info_command(CLI::App& app, Io& io, CommandResult& result);
void add_inspect_command(CLI::App& app, Io& io, CommandResult& result);
void add_validate_command(CLI::App& app, Io& io, CommandResult& result);
void add_export_json_command(CLI::App& app, Io& io, CommandResult& result);
void add_encode_command(CLI::App& app, Io& io, CommandResult& result);
void add_lut_command(CLI::App& app, Io& io, CommandResult& result);
void add_plot_command(CLI::App& app, Io& io, CommandResult& result);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_COMMAND_H
