#pragma once
// Runs one `kestrava` command line as a user's shell would and keeps what it said: the exit
// status, standard output and standard error.
#include <string>
#include <utility>
#include <vector>

namespace kestrava::testing {

struct CommandRun {
  int status = -1;  // the exit status; -1 when it ended by a signal
  std::string out, err;
};

// Chained: run_kestrava(args, RunOptions().in(folder).within(20)).
struct RunOptions {
  std::string cwd;     // where it runs; "": the test's own folder
  std::string input;   // its standard input (empty: none, never the terminal)
  std::string before;  // shell commands run first in the same shell (limits: "ulimit -f 400;")
  std::vector<std::pair<std::string, std::string>> env;  // set over the test's own; "" unsets one
  int timeout_seconds = 0;                                // above 0: stopped after that long (status 124)

  RunOptions& in(std::string folder) { return cwd = std::move(folder), *this; }
  RunOptions& fed(std::string text) { return input = std::move(text), *this; }
  RunOptions& after(std::string shell) { return before = std::move(shell), *this; }
  RunOptions& with(std::vector<std::pair<std::string, std::string>> variables) { return env = std::move(variables), *this; }
  RunOptions& within(int seconds) { return timeout_seconds = seconds, *this; }
};

// `kestrava ARGS`, each argument as it is.
CommandRun run_kestrava(const std::vector<std::string>& args, const RunOptions& options = {});
// `kestrava WORDS`, the words split and quoted by the shell as written.
CommandRun run_kestrava_words(const std::string& words, const RunOptions& options = {});

}  // namespace kestrava::testing
