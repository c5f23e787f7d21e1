// `kestrava pack` and `kestrava inspect`: theme packages from folders, and what a package holds.
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/cli.h"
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

struct PackWords {
  std::vector<std::string> positional;
  std::string output, offset;
};

std::unique_ptr<CLI::App> package_parser(const std::string& command, PackWords& w) {
  auto app = cli::new_parser(command, &w.positional);
  if (command == "pack") app->add_option("-o,--output", w.output);
  app->add_option("--offset", w.offset);
  return app;
}
std::unique_ptr<CLI::App> pack_parser_for_listing() {
  static PackWords unused;
  return package_parser("pack", unused);
}
std::unique_ptr<CLI::App> inspect_parser_for_listing() {
  static PackWords unused;
  return package_parser("inspect", unused);
}
const bool pack_parser_registered = cli::register_parser("pack", pack_parser_for_listing);
const bool inspect_parser_registered = cli::register_parser("inspect", inspect_parser_for_listing);

// The command line as the package commands read it: each option once with its value apart, the
// folder or package after them (a path that starts with "-" made relative, so it stays a path).
std::optional<std::vector<std::string>> package_args(const std::string& command, const std::vector<std::string>& args) {
  PackWords w;
  auto app = package_parser(command, w);
  try {
    cli::parse(*app, args);
  } catch (const cli::UsageError& e) {
    std::fprintf(stderr, "kestrava %s: %s\n(kestrava %s --help explains every option)\n", command.c_str(), e.what(),
                 command.c_str());
    return std::nullopt;
  }
  std::vector<std::string> out;
  if (command == "pack" && app->count("--output")) out.insert(out.end(), {"-o", w.output});
  if (app->count("--offset")) out.insert(out.end(), {"--offset", w.offset});
  for (const std::string& p : w.positional) out.push_back(p.starts_with("-") ? "./" + p : p);
  return out;
}

int run_pack(const std::vector<std::string>& args) {
  const auto words = package_args("pack", args);
  if (!words) return cli::kBadUsage;
  engine::Engine engine(package_engine_options());
  return archive::run_pack_command(*words, std::cout, std::cerr, "kestrava pack: ", check_theme_contract);
}
int run_inspect(const std::vector<std::string>& args) {
  const auto words = package_args("inspect", args);
  if (!words) return cli::kBadUsage;
  engine::Engine engine(package_engine_options());
  return archive::run_inspect_command(*words, std::cout, std::cerr, "kestrava inspect: ");
}

}  // namespace

KESTRAVA_COMMAND(pack, "pack", archive::pack_command_summary, archive::pack_command_usage, run_pack);
KESTRAVA_COMMAND(inspect, "inspect", archive::inspect_command_summary, archive::inspect_command_usage, run_inspect);

}  // namespace kestrava::app
