// The input options every metadata subcommand takes: a file (whose kind is
// detected from its content unless --kind names it) or --hex.
#ifndef VELMORA_TOOLS_HOST_INPUT_OPTIONS_H
#define VELMORA_TOOLS_HOST_INPUT_OPTIONS_H

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

#include "media/decode_order.h"
#include "media/metadata_input.h"

namespace velmora_cli {

struct InputOptions {
  std::string path;
  std::string hex;
  std::string kind = "auto";
  // A damaged SEI message fails the read instead of being skipped.
  bool strict_input = false;
  // The command lists what was skipped itself (validate); load_input()
  // then does not warn of it.
  bool reports_damage = false;
  // Entries read in decoding order (--decode-order); the command offers
  // the option, so a stream that looks written so is warned of without it.
  bool decode_order = false;
  bool offers_decode_order = false;
};

void add_input_options(CLI::App& sub, InputOptions& options);
// --decode-order (the common open tool's --skip-reorder too), into
// `decode_order`, or into the input's options, which then offer it.
void add_decode_order_flag(CLI::App& sub, bool& decode_order);
void add_decode_order_flag(CLI::App& sub, InputOptions& options);
// The warning of media/decode_order.h, on the input warnings' stream,
// where a stream looks written in decoding order.
void warn_of_decode_order(const std::string& name, const velmora_media::OrderChanges& changes);

// For --frame: a frame number is a whole number from 0. (CLI11 reads "-1"
// into an unsigned option as its largest value.)
CLI::Validator frame_number();

// Where load_input() warns of what it skipped, and whether it draws a
// progress line there while it reads; run_velmora() sets them.
void set_input_warnings(std::ostream* err, bool draw_progress);
std::ostream* input_warnings_stream();
bool input_progress_drawn();

// Reads the input; throws InputError, CommandError or UsageError.
velmora_media::MetadataInput load_input(const InputOptions& options);

// "frame 12", or "no shown frame", for a damage's frame.
std::string damage_frame_label(size_t frame);

}  // namespace velmora_cli

#endif  // VELMORA_TOOLS_HOST_INPUT_OPTIONS_H
