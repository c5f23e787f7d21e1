#include <cstdio>
#include <cstring>

#include "app/command.h"

namespace kestrava::app {

static void print_overview() {
  std::printf(
      "kestrava: the rendering core of a photo-and-music video maker.\n\n"
      "usage: kestrava COMMAND [ARGS...]\n\ncommands:\n");
  for (const Command& c : commands()) std::printf("  %-10s %s\n", c.name, c.summary);
  std::printf("\n'kestrava COMMAND --help' tells more about one command.\n");
}

}  // namespace kestrava::app

int main(int argc, char** argv) {
  using namespace kestrava::app;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    print_overview();
    return argc < 2 ? 2 : 0;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : commands())
    if (c.name == std::string_view(argv[1])) {
      if (wants_help(args)) {
        std::printf("%s\n", c.usage);
        return 0;
      }
      return c.run(args);
    }
  std::fprintf(stderr, "kestrava: unknown command '%s'\n\n", argv[1]);
  print_overview();
  return 2;
}
