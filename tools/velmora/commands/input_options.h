// The input options every metadata subcommand takes: a file (whose kind is
// detected from its content unless --kind names it) or --hex.
#ifndef VELMORA_TOOLS_COMMANDS_INPUT_OPTIONS_H
#define VELMORA_TOOLS_COMMANDS_INPUT_OPTIONS_H

#include <CLI/CLI.hpp>

#include <string>

#include "media/metadata_input.h"

namespace velmora_cli {

struct InputOptions {
  std::string path;
  std::string hex;
  std::string kind = "auto";
};

void add_input_options(CLI::App& sub, InputOptions& options);

// Reads the input; throws InputError or CommandError.
velmora_media::MetadataInput load_input(const InputOptions& options);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_COMMANDS_INPUT_OPTIONS_H
