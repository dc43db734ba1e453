#include "commands/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

#include "support/command.h"
#include "support/fd_output.h"
#include "host/input_options.h"
#include "host/tool_version.h"
#include "media/metadata_input.h"
#include "commands/subcommands.h"
#include "support/read_inputs.h"
#include "support/interruption.h"

namespace velmora_cli {

namespace {

// Every result goes to `out`: a write that failed on the way (a full disk,
// a closed pipe) shows in the stream's state once it is flushed.
int checked_output(std::ostream& out, std::ostream& err, int status) {
  errno = 0;
  out.flush();
  if (out) return status;
  const int error = write_error(out);
  err << "velmora: cannot write the output" << (error != 0 ? std::string(": ") + std::strerror(error) : "") << "\n";
  return status == 0 ? 1 : status;
}

// The command word, when the first argument is one the tool does not know:
// CLI11 would say only that a subcommand is required. The app itself takes
// no option with a value, so the first argument that is not an option is
// the command.
std::string unknown_command(const CLI::App& app, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!word.empty() && word[0] == '-') continue;
    try {
      app.get_subcommand(word);
      return {};
    } catch (const CLI::OptionNotFound&) {
      return word;
    }
  }
  return {};
}

}  // namespace

int run_velmora(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"velmora: HDR10+ metadata from payloads, video files and JSON, and the display LUTs "
               "libvelmora builds from it"};
  app.name("velmora");
  app.require_subcommand(1);
  app.set_version_flag("--version", [] { return tool_version_text(); }, "Show the tool's and the library's versions");
  Io io{out, err, &err == &std::cerr && isatty(2) == 1};
  forget_input_files();
  set_input_warnings(&err, io.err_is_terminal);
  CommandResult result;
  add_info_command(app, io, result);
  add_inspect_command(app, io, result);
  add_validate_command(app, io, result);
  add_export_json_command(app, io, result);
  add_encode_command(app, io, result);
  add_inject_command(app, io, result);
  add_remove_command(app, io, result);
  add_generate_command(app, io, result);
  add_plan_command(app, io, result);
  add_merge_command(app, io, result);
  add_edit_command(app, io, result);
  add_sync_command(app, io, result);
  add_lut_command(app, io, result);
  add_render_command(app, io, result);
  add_lut_error_command(app, io, result);
  add_fidelity_command(app, io, result);
  add_plot_command(app, io, result);
  add_report_command(app, io, result);
  // No failure leaves here as an exception: each becomes a message that
  // names the input and the position where one is known.
  // Ctrl-C and SIGTERM end a command through its errors' path, which
  // removes its temporary files and staged sets.
  InterruptionWatch watch;
  try {
    const std::string unknown = unknown_command(app, argc, argv);
    if (!unknown.empty()) throw UsageError("unknown command '" + unknown + "'; velmora --help lists them");
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Usage errors exit with 2 (help and version with 0).
    const int status = app.exit(e, out, err) == 0 ? 0 : 2;
    return checked_output(out, err, status);
  } catch (const UsageError& e) {
    out.flush();
    err << "velmora: " << e.what() << "\n";
    return 2;
  } catch (const CommandError& e) {
    out.flush();
    err << "velmora: " << e.what() << "\n";
    return 1;
  } catch (const velmora_media::InputError& e) {
    out.flush();
    err << "velmora: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    out.flush();
    err << "velmora: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    out.flush();
    err << "velmora: " << e.what() << "\n";
    return 1;
  } catch (...) {
    out.flush();
    err << "velmora: failed for a reason the tool cannot name\n";
    return 1;
  }
  return checked_output(out, err, result.status);
}

}  // namespace velmora_cli
