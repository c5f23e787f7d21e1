// `kestrava pack` and `kestrava inspect`: theme packages from folders, and what a package holds.
#include <iostream>

#include "app/command.h"
#include "app/core_classes.h"
#include "app/theme_contract.h"
#include "engine/archive/package_commands.h"
#include "engine/startup/engine.h"

namespace kestrava::app {
namespace {

// The engine is started first: templates are checked against every component class, and materials
// naming a shader no platform has are pointed out.
engine::EngineOptions package_engine_options() {
  engine::EngineOptions options;
  options.class_registrations = core_class_registrations();
  return options;
}

int run_pack(const std::vector<std::string>& args) {
  engine::Engine engine(package_engine_options());
  return archive::run_pack_command(args, std::cout, std::cerr, check_theme_contract);
}
int run_inspect(const std::vector<std::string>& args) {
  engine::Engine engine(package_engine_options());
  return archive::run_inspect_command(args, std::cout, std::cerr);
}

}  // namespace

KESTRAVA_COMMAND(pack, "pack", archive::pack_command_summary, archive::pack_command_usage, run_pack);
KESTRAVA_COMMAND(inspect, "inspect", archive::inspect_command_summary, archive::inspect_command_usage, run_inspect);

}  // namespace kestrava::app
