/*
 * Commands add themselves during static initialization, so the table is a function-local static
 * that exists from the first registration, whatever order the files initialize in; each insertion
 * re-sorts it by name with strcmp.
 */
#include "app/command.h"

#include <algorithm>
#include <cstring>

namespace kestrava::app {

static std::vector<Command>& command_table() {
  static std::vector<Command> table;
  return table;
}

bool register_command(const Command& command) {
  command_table().push_back(command);
  std::sort(command_table().begin(), command_table().end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  return true;
}

const std::vector<Command>& commands() { return command_table(); }

bool wants_help(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "-h" || a == "--help"; });
}

}  // namespace kestrava::app
