// velmora: HDR10+ metadata and display LUTs from the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "commands/cli.h"

int main(int argc, char** argv) {
  int status = velmora_cli::run_velmora(argc, argv, std::cout, std::cerr);
  // The last of standard output reaches its file only when it is closed:
  // a full disk can first show here.
  if (std::fclose(stdout) != 0 && status == 0) {
    std::fprintf(stderr, "velmora: cannot write standard output: %s\n", std::strerror(errno));
    status = 1;
  }
  return status;
}
