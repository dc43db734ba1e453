// velmora: HDR10+ metadata and display LUTs from the command line.
#include <iostream>

#include "commands/cli.h"

int main(int argc, char** argv) { return velmora_cli::run_velmora(argc, argv, std::cout, std::cerr); }
