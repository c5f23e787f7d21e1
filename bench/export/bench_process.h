#pragma once
// What the export benches share to run the commands they time: shell quoting and output, a step
// that must succeed, pinning to two cores, and a timed run with its peak memory.
#include <string>
#include <vector>

namespace kestrava::bench {

std::string quote(const std::string& s);
// Standard output of a shell command ("" when it cannot start).
std::string capture(const std::string& command);
// Runs a shell command of the set-up; a failure ends the bench, naming the command.
void must(const std::string& command);
// Pins this process (and what it starts) to its first `cores` CPUs.
void pin(int cores);
std::string read_file(const std::string& path);

struct Run {
  double seconds = 0;
  double peak_mb = 0;  // the child's peak resident memory
  bool ok = false;     // it started and exited with 0
};
// Runs argv (argv[0] a path or a name on PATH) with standard error to `err` and standard output to
// nowhere; its wall time.
Run run(const std::vector<std::string>& argv, const std::string& err);

}  // namespace kestrava::bench
