// velmora: HDR10+ metadata and display LUTs from the command line.
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "commands/cli.h"
#include "support/fd_output.h"

int main(int argc, char** argv) {
  velmora_cli::FdOutputBuffer buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  int status = velmora_cli::run_velmora(argc, argv, out, std::cerr);
  // The last of standard output reaches its file only when it is closed:
  // a full disk or a failing network file system can first show here.
  const bool had_failed = buffer.error() != 0;
  if (!buffer.close() && !had_failed) {
    std::cerr << "velmora: cannot write standard output: " << std::strerror(buffer.error()) << "\n";
    if (status == 0) status = 1;
  }
  return status;
}
