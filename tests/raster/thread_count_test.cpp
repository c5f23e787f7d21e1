// The pool's default size follows the CPUs the process may run on: a child started under a narrowed
// affinity mask (as taskset or a container would set) sees only those, and the environment variable
// still overrides.
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/raster/thread_pool.h"

extern char** environ;

namespace kestrava::raster {
namespace {

// The CPUs this thread may run on, lowest first.
std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Runs the probe on `cpus` (the child inherits this thread's mask) with `env` added to its
// environment, and returns what it printed: the default pool size and the usable cores.
std::pair<int, int> probe(const std::vector<int>& cpus, const std::vector<std::string>& env) {
  cpu_set_t old;
  EXPECT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cpus) CPU_SET(c, &set);
  EXPECT_EQ(sched_setaffinity(0, sizeof set, &set), 0);

  std::vector<std::string> strings;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("KESTRAVA_RENDER_THREADS=", 0) != 0) strings.emplace_back(*e);
  strings.insert(strings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char path[] = KESTRAVA_THREAD_COUNT_PROBE;
  char* argv[] = {path, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  sched_setaffinity(0, sizeof old, &old);
  ::close(fds[1]);
  EXPECT_EQ(rc, 0) << path;
  std::string out;
  char buffer[64];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (rc == 0) ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  std::pair<int, int> got{-1, -1};
  EXPECT_EQ(std::sscanf(out.c_str(), "%d %d", &got.first, &got.second), 2) << out;
  return got;
}

TEST(ThreadCount, FollowsTheProcessAffinity) {
  const std::vector<int> cpus = allowed_cpus();
  ASSERT_FALSE(cpus.empty());
  EXPECT_EQ(usable_core_count(), static_cast<int>(cpus.size()));
  // Whole-mask runs and narrowed ones: one CPU, and two when this machine lets us have two.
  std::vector<std::vector<int>> masks = {{cpus.front()}};
  if (cpus.size() >= 2) masks.push_back({cpus[0], cpus[1]});
  if (cpus.size() >= 3) masks.push_back({cpus[0], cpus[cpus.size() / 2], cpus.back()});
  for (const auto& mask : masks) {
    const auto [pool, cores] = probe(mask, {});
    EXPECT_EQ(cores, static_cast<int>(mask.size()));
    EXPECT_EQ(pool, static_cast<int>(mask.size()));
  }
  // More cores than the pool takes: it stops at eight.
  const auto [pool, cores] = probe(cpus, {});
  EXPECT_EQ(cores, static_cast<int>(cpus.size()));
  EXPECT_EQ(pool, std::min(static_cast<int>(cpus.size()), 8));
}

TEST(ThreadCount, TheEnvironmentOverridesTheAffinity) {
  const std::vector<int> one = {allowed_cpus().front()};
  struct Case {
    const char* value;
    int want;  // 0: the affinity's count
  };
  for (const Case& c : {Case{"5", 5}, Case{"1", 1}, Case{"64", 64}, Case{"0", 0}, Case{"65", 0}, Case{"many", 0}}) {
    const auto [pool, cores] = probe(one, {std::string("KESTRAVA_RENDER_THREADS=") + c.value});
    EXPECT_EQ(cores, 1) << c.value;
    EXPECT_EQ(pool, c.want ? c.want : 1) << c.value;
  }
}

}  // namespace
}  // namespace kestrava::raster
