#pragma once

#include <span>
#include <string>

namespace sayl {

// What the arguments ask of the program, read before any window-system connection so that the
// answers need no display.
struct CommandLine {
  enum class Action { run, printUsage, printVersion, refuse };

  Action action = Action::run;
  // For `refuse`: why, in words, naming the argument.
  std::string refusal;
};

// `arguments` without the program's own name.
CommandLine parseCommandLine(std::span<const char* const> arguments);

// What `sayl --help` prints: the options and the environment variables the program reads.
std::string usageText();

// The status of a refused command line, as other command-line programs use it.
inline constexpr int kUsageErrorStatus = 2;

}  // namespace sayl
