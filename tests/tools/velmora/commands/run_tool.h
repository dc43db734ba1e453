// Runs the velmora tool in process, as from a shell.
#ifndef VELMORA_TESTS_TOOLS_RUN_TOOL_H
#define VELMORA_TESTS_TOOLS_RUN_TOOL_H

#include <sstream>
#include <string>
#include <vector>

#include "commands/cli.h"

namespace velmora_test {

// Calls the tool's entry point inside the test process with string streams in place of the real
// ones, so tests can check status, output and error text without a shell.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

inline ToolRun run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), "velmora");
  std::vector<const char*> argv;
  // The pointers borrow from args, which must not change after this loop. No null entry ends the
  // array; its length goes along as argc.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  ToolRun run;
  run.status = velmora_cli::run_velmora(static_cast<int>(argv.size()), argv.data(), out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A command's output, line by line.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace velmora_test

#endif  // VELMORA_TESTS_TOOLS_RUN_TOOL_H
