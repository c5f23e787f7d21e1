/*
 * Starts the benches' commands in two ways: through the shell for set-up steps and captured
 * output, and by direct spawn for timed runs, so that no shell is counted in their time or memory.
 * Text placed in a shell command has to pass through quote, while run hands its arguments over as
 * they are. Children inherit the CPU mask that pin sets, so it has to be called before they start.
 */
#include "bench/export/bench_process.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace kestrava::bench {

std::string quote(const std::string& s) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so the quotation is closed, an escaped quote
  // added and a new one opened: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

void must(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "%s: failed: %s\n", program_invocation_short_name, command.c_str());
    std::exit(1);
  }
}

void pin(int cores) {
  cpu_set_t old, set;
  sched_getaffinity(0, sizeof old, &old);
  CPU_ZERO(&set);
  // Picks only among the CPUs already allowed, so an outer taskset holds: with 4-7 allowed and
  // cores = 2, the mask becomes 4 and 5.
  for (int c = 0, added = 0; c < CPU_SETSIZE && added < cores; ++c)
    if (CPU_ISSET(c, &old)) {
      CPU_SET(c, &set);
      ++added;
    }
  sched_setaffinity(0, sizeof set, &set);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

Run run(const std::vector<std::string>& argv, const std::string& err) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const bool spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  Run r;
  if (!spawned) return r;
  int status = 0;
  rusage usage{};
  // wait4 reports this child's own usage; getrusage(RUSAGE_CHILDREN) would give the largest peak
  // of all children waited for so far. Linux counts ru_maxrss in KiB, hence the division by 1024.
  if (::wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

}  // namespace kestrava::bench
