// The subcommands that apply the library's LUTs to pictures.
#ifndef VELMORA_TOOLS_RENDER_RENDER_COMMAND_H
#define VELMORA_TOOLS_RENDER_RENDER_COMMAND_H

#include "commands/command.h"

namespace velmora_cli {

void add_render_command(CLI::App& app, Io& io, CommandResult& result);
void add_lut_error_command(CLI::App& app, Io& io, CommandResult& result);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_RENDER_RENDER_COMMAND_H
