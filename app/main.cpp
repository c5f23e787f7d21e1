/*
 * Chooses from the first word: general help, the version, one command's help, or a registered
 * command, whose return value becomes the exit status. Unknown names get the closest known one as
 * a hint and status 2. Overview and usage go to stdout when asked for; with no arguments the
 * overview goes to stderr as an error.
 */
#include <cstdio>
#include <cstring>

#include "app/cli.h"
#include "app/command.h"
#include "app/library_log.h"
#include "app/version.h"

namespace kestrava::app {
namespace {

void print_overview(std::FILE* to) {
  std::fprintf(to,
               "kestrava: the rendering core of a photo-and-music video maker.\n\n"
               "usage: kestrava COMMAND [ARGS...]\n       kestrava help COMMAND\n       kestrava --version\n\ncommands:\n");
  for (const Command& c : commands()) std::fprintf(to, "  %-10s %s\n", c.name, c.summary);
  std::fprintf(to,
               "\n'kestrava help COMMAND' (or 'kestrava COMMAND --help') tells more about one command.\n"
               "Exit status: 0 done, 1 failed, 2 bad usage or input, 130 interrupted.\n");
}

// The pointer leads into the command table, so a later registration could invalidate it.
const Command* find_command(const std::string& name) {
  for (const Command& c : commands())
    if (c.name == name) return &c;
  return nullptr;
}

// Every command's own text, then what every command takes.
void print_usage(const Command& c) {
  std::printf("%s\n\noptions of every command:\n  --help      this text\n"
              "  --verbose   FFmpeg's own warnings and errors on standard error as well\n",
              c.usage);
}

int unknown_command(const std::string& name) {
  std::vector<std::string> names;
  for (const Command& c : commands()) names.push_back(c.name);
  const std::string near = cli::closest(name, names);
  // The temporary hint string lives until fprintf returns, so its c_str() is good for the call.
  std::fprintf(stderr, "kestrava: unknown command '%s'%s\n'kestrava --help' lists the commands\n", name.c_str(),
               near.empty() ? "" : (" (did you mean " + near + "?)").c_str());
  return cli::kBadUsage;
}

}  // namespace
}  // namespace kestrava::app

int main(int argc, char** argv) {
  using namespace kestrava::app;
  if (argc < 2) {
    print_overview(stderr);
    return cli::kBadUsage;
  }
  const std::string first = argv[1];
  // With only a command name this range is empty; the argc check above keeps it from starting past
  // the end.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (first == "--help" || first == "-h" || (first == "help" && args.empty())) {
    print_overview(stdout);
    return cli::kDone;
  }
  if (first == "--version") {
    std::fputs(version_text().c_str(), stdout);
    return cli::kDone;
  }
  if (first == "help") {
    // args has a first word here, since a bare "help" returned above.
    const Command* c = find_command(args.front());
    if (!c) return unknown_command(args.front());
    print_usage(*c);
    return cli::kDone;
  }
  const Command* c = find_command(first);
  if (!c) return unknown_command(first);
  // Comes before the command parses anything, so --help works even beside wrong options.
  if (wants_help(args)) {
    print_usage(*c);
    return cli::kDone;
  }
  // Set before the command runs, so the level already holds for its first FFmpeg call.
  set_library_log(cli::wants_verbose(args));
  return c->run(args);
}
