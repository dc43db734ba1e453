// The subcommands, each registered on the tool's one CLI11 app.
#ifndef VELMORA_TOOLS_COMMANDS_SUBCOMMANDS_H
#define VELMORA_TOOLS_COMMANDS_SUBCOMMANDS_H

#include <CLI/CLI.hpp>

#include "support/command.h"

namespace velmora_cli {

// Each adds its subcommand to `app`; the subcommand's callback runs it and
// stores its exit status in `result`. Exceptions reach run_velmora().
void add_info_command(CLI::App& app, Io& io, CommandResult& result);
void add_inspect_command(CLI::App& app, Io& io, CommandResult& result);
void add_validate_command(CLI::App& app, Io& io, CommandResult& result);
void add_export_json_command(CLI::App& app, Io& io, CommandResult& result);
void add_encode_command(CLI::App& app, Io& io, CommandResult& result);
void add_lut_command(CLI::App& app, Io& io, CommandResult& result);
void add_plot_command(CLI::App& app, Io& io, CommandResult& result);
void add_render_command(CLI::App& app, Io& io, CommandResult& result);
void add_lut_error_command(CLI::App& app, Io& io, CommandResult& result);
void add_inject_command(CLI::App& app, Io& io, CommandResult& result);
void add_remove_command(CLI::App& app, Io& io, CommandResult& result);
void add_generate_command(CLI::App& app, Io& io, CommandResult& result);
void add_edit_command(CLI::App& app, Io& io, CommandResult& result);
void add_sync_command(CLI::App& app, Io& io, CommandResult& result);
void add_fidelity_command(CLI::App& app, Io& io, CommandResult& result);
void add_merge_command(CLI::App& app, Io& io, CommandResult& result);
void add_plan_command(CLI::App& app, Io& io, CommandResult& result);
void add_report_command(CLI::App& app, Io& io, CommandResult& result);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_SUBCOMMANDS_H
