// `kestrava host`: the host protocol over standard input and output (docs/host-protocol.md).
#include <iostream>

#include "app/command.h"
#include "app/host_classes.h"
#include "engine/host_driver/host_session.h"

namespace kestrava::app {
namespace {

int run_host(const std::vector<std::string>& args) {
  std::ios::sync_with_stdio(false);
  return host_driver::run_host_pipe(args, std::cin, std::cout, std::cerr, host_class_registrations());
}

}  // namespace
}  // namespace kestrava::app

KESTRAVA_COMMAND(host, "host", "run the core for a host over JSON lines on stdin/stdout",
                 kestrava::host_driver::kHostUsage, kestrava::app::run_host);
