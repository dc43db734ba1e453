// `velmora info`: the library's revision, which it answers only when both
// run-time modules are bound.
#include <cstdint>

#include "commands/subcommands.h"
#include "support/command.h"
#include "velmora/velmora.h"

namespace velmora_cli {

void add_info_command(CLI::App& app, Io& io, CommandResult& result) {
  CLI::App* sub = app.add_subcommand("info", "Show the library's revision and module status");
  sub->callback([&io, &result] {
    uint32_t major = 0, minor = 0;
    const int32_t status = get_revision_velmora(&major, &minor);
    if (status != 0) throw CommandError("run-time modules not usable (status " + std::to_string(status) + ")");
    io.out << "libvelmora revision " << major << "." << minor << ", modules bound\n";
    result.status = 0;
  });
}

}  // namespace velmora_cli
