// `kestrava pack` and `kestrava inspect`: theme packages from folders, and what a package holds.
#include <iostream>

#include "app/command.h"
#include "engine/archive/package_commands.h"
#include "engine/render/kernel_shader.h"

namespace kestrava::app {
namespace {

// The player's shaders are installed first, so that materials naming a shader no platform has are
// pointed out.
int run_pack(const std::vector<std::string>& args) {
  render::install_builtin_shaders();
  return archive::run_pack_command(args, std::cout, std::cerr);
}
int run_inspect(const std::vector<std::string>& args) {
  render::install_builtin_shaders();
  return archive::run_inspect_command(args, std::cout, std::cerr);
}

}  // namespace

KESTRAVA_COMMAND(pack, "pack", archive::pack_command_summary, archive::pack_command_usage, run_pack);
KESTRAVA_COMMAND(inspect, "inspect", archive::inspect_command_summary, archive::inspect_command_usage, run_inspect);

}  // namespace kestrava::app
