// `kestrava host`: the host protocol over standard input and output (docs/host-protocol.md).
#include <iostream>

#include "app/cli.h"
#include "app/command.h"
#include "app/host_classes.h"
#include "engine/host_driver/host_session.h"

namespace kestrava::app {
namespace {

struct HostWords {
  std::string value;  // each option's value is checked by the host's own reader
  bool flag = false;
};

std::unique_ptr<CLI::App> host_parser(HostWords& w) {
  auto app = cli::new_parser("host", nullptr);
  for (const char* name : {"--platform", "--data", "--now", "--seed", "--fps", "--screen", "--app-id", "--app-version",
                           "--sdk-int", "--locale", "--scenes", "--videos", "--video-size", "--bitrate"})
    app->add_option(name, w.value);
  app->add_option("--log-enabled", w.value)->expected(0, 1);
  app->add_flag("--realtime", w.flag);
  return app;
}
std::unique_ptr<CLI::App> host_parser_for_listing() {
  static HostWords unused;
  return host_parser(unused);
}
const bool host_parser_registered = cli::register_parser("host", host_parser_for_listing);

int run_host(const std::vector<std::string>& args) {
  HostWords w;
  auto app = host_parser(w);
  try {
    cli::parse(*app, args);
  } catch (const cli::UsageError& e) {
    std::cerr << "kestrava host: " << e.what() << "\n(kestrava host --help explains every option)\n";
    return cli::kBadUsage;
  }
  std::ios::sync_with_stdio(false);
  return host_driver::run_host_pipe(cli::canonical_args(*app), std::cin, std::cout, std::cerr, host_class_registrations());
}

}  // namespace
}  // namespace kestrava::app

KESTRAVA_COMMAND(host, "host", "run the core for a host over JSON lines on stdin/stdout",
                 kestrava::host_driver::kHostUsage, kestrava::app::run_host);
