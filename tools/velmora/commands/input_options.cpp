/*
 * Registers the input options on a subcommand and turns the parsed values into loaded metadata.
 * Both steps must share one InputOptions object that outlives parsing, because CLI11 keeps
 * references to its fields and fills them in when it parses.
 */
#include "commands/input_options.h"

#include "commands/command.h"

namespace velmora_cli {

void add_input_options(CLI::App& sub, InputOptions& options) {
  CLI::Option* path = sub.add_option(
      "input", options.path,
      "Input file: a T.35 payload (binary or hex text), an HEVC or AV1 stream, a Matroska/WebM/MP4 "
      "file, or HDR10+ JSON");
  CLI::Option* hex = sub.add_option("--hex", options.hex, "A T.35 payload as hex digits, instead of a file");
  path->excludes(hex);
  sub.add_option("--kind", options.kind, "What the input file holds, when its content should not decide")
      ->check(CLI::IsMember(velmora_media::input_kind_names()))
      ->default_str("auto");
}

velmora_media::MetadataInput load_input(const InputOptions& options) {
  // Parsing lets at most one of the two be given; with hex digits, --kind is not consulted.
  if (!options.hex.empty()) return velmora_media::read_hex_payload(options.hex);
  if (options.path.empty()) throw UsageError("no input: give a file or --hex");
  return velmora_media::read_metadata_input(options.path, velmora_media::input_kind_from_name(options.kind));
}

}  // namespace velmora_cli
