// velmora: HDR10+ metadata and display LUTs from the command line.
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "commands/cli.h"
#include "support/fd_output.h"
#include "support/terminal_text.h"

int main(int argc, char** argv) {
  velmora_cli::FdOutputBuffer buffer(STDOUT_FILENO);
  // On a terminal, results that echo names (a report's output, a summary's
  // input) show their control characters rather than obey them; a file
  // or pipe gets the bytes as they are.
  velmora_cli::TerminalTextBuffer shown(&buffer);
  std::ostream out(isatty(STDOUT_FILENO) == 1 ? static_cast<std::streambuf*>(&shown) : &buffer);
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
