#pragma once
// --help and --version of the plain C++ tools (no Qt), read before anything else: the usage or
// "<name> <version>" goes to standard output and the tool ends with 0.

#include <iostream>
#include <optional>
#include <string>

namespace tools {

// Set when the tool must end at once, with that exit code.
inline std::optional<int> answerHelpOrVersion(int argc, char** argv, const char* name, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    }
    if (arg == "--version" || arg == "-v") {
      std::cout << name << ' ' << OSTREL_VERSION << '\n';
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace tools
