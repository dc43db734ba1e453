// velmora: the library from the command line, as a display host drives it.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "velmora/velmora.h"

namespace {

// Prints the library's revision, which it answers only when both run-time
// modules are bound.
int run_info() {
  uint32_t major = 0, minor = 0;
  const int32_t status = get_revision_velmora(&major, &minor);
  if (status != 0) {
    std::fprintf(stderr, "velmora: run-time modules not usable (status %d)\n", status);
    return 1;
  }
  std::printf("libvelmora revision %u.%u, modules bound\n", major, minor);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"HDR10+ display tone-mapping LUTs"};
  app.require_subcommand(1);
  CLI::App* info = app.add_subcommand("info", "Show the library's revision and module status");
  CLI11_PARSE(app, argc, argv);
  if (info->parsed()) return run_info();
  return 0;
}
