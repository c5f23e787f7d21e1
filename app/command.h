#pragma once
// Subcommands of `kestrava`. Each command file registers itself with a static KESTRAVA_COMMAND.
#include <string>
#include <vector>

namespace kestrava::app {

struct Command {
  const char* name;
  const char* summary;  // one line for `kestrava --help`
  const char* usage;    // full help for `kestrava NAME --help`
  int (*run)(const std::vector<std::string>& args);  // args after the command name; returns exit status
};

bool register_command(const Command& command);
const std::vector<Command>& commands();

// True when args ask for help (-h or --help).
bool wants_help(const std::vector<std::string>& args);

}  // namespace kestrava::app

#define KESTRAVA_COMMAND(id, ...) \
  static const bool kestrava_command_##id = ::kestrava::app::register_command(::kestrava::app::Command{__VA_ARGS__})
