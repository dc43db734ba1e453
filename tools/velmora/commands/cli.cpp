#include "commands/cli.h"

#include <unistd.h>

#include <iostream>

#include "commands/command.h"
#include "media/metadata_input.h"
#include "render/render_command.h"

namespace velmora_cli {

int run_velmora(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"velmora: HDR10+ metadata from payloads, video files and JSON, and the display LUTs "
               "libvelmora builds from it"};
  app.name("velmora");
  app.require_subcommand(1);
  Io io{out, err, &err == &std::cerr && isatty(2) == 1};
  CommandResult result;
  add_info_command(app, io, result);
  add_inspect_command(app, io, result);
  add_validate_command(app, io, result);
  add_export_json_command(app, io, result);
  add_encode_command(app, io, result);
  add_lut_command(app, io, result);
  add_render_command(app, io, result);
  add_lut_error_command(app, io, result);
  add_plot_command(app, io, result);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Usage errors exit with 2 (help and version with 0).
    return app.exit(e, out, err) == 0 ? 0 : 2;
  } catch (const CommandError& e) {
    out.flush();
    err << "velmora: " << e.what() << "\n";
    return 1;
  } catch (const velmora_media::InputError& e) {
    out.flush();
    err << "velmora: " << e.what() << "\n";
    return 1;
  }
  return result.status;
}

}  // namespace velmora_cli
