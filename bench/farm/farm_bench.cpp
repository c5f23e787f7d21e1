// 24 short videos (the sample text theme, 300 frames each) through a real redis-server and
// `kestrava worker`s, with 1, 2 and 4 workers each pinned to 2 cores of its own: videos per minute
// from the submit to the last result, and the scaling factor against 1 worker (targets: at least
// 1.8 at 2 workers, 3.4 at 4). Then the queue's overhead per job: with a worker idle, jobs one at a
// time, from the entry's id (its time of adding) to the worker's taking it, in ms.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kJobs = 24, kCoresEach = 2, kOverheadJobs = 10;
const std::string kExe = KESTRAVA_EXE;

// Wraps a string in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Lists the CPUs this process may run on. Under a restricted affinity mask these can be fewer than
// the machine has and need not start at 0, so main picks cores by position in this list and not by
// number.
std::vector<int> usable_cpus() {
  cpu_set_t set;
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> out;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) out.push_back(c);
  return out;
}

// Starts a program in a child process and returns its pid for a later stop(). The child pins
// itself before execvp because the affinity mask survives the exec and is inherited by new
// threads, which keeps the whole program on its cores. An empty cpus leaves the inherited mask as
// it is.
pid_t spawn(const std::vector<std::string>& args, const std::vector<int>& cpus, const std::string& log) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int c : cpus) CPU_SET(c, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    std::FILE* f = std::freopen(log.c_str(), "w", stderr);
    (void)f;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waiting after the kill reaps the child and ensures that it has ended, so its cores are free
// again before the next measurement starts.
void stop(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Returns what the command wrote to standard output. A command that can't be started or exits with
// a non-zero status ends the whole benchmark, so callers need no check of their own.
std::string run(const std::string& command) {
  std::string out;
  std::FILE* p = ::popen(command.c_str(), "r");
  char buf[4096];
  for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (!p || ::pclose(p) != 0) {
    std::fprintf(stderr, "bench_farm: failed: %s\n", command.c_str());
    std::exit(1);
  }
  return out;
}

std::vector<std::string> write_jobs(const fs::path& dir, const std::string& tag, int n) {
  fs::create_directories(dir / tag);
  std::vector<std::string> files;
  const std::string theme = std::string(KESTRAVA_THEMES_DIR) + "/text.pkg";
  for (int i = 1; i <= n; ++i) {
    const fs::path job = dir / tag / ("job" + std::to_string(i) + ".json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its path is handed out.
    std::ofstream(job) << Json({{"theme", theme}, {"names", {"Guest " + std::to_string(i)}}}).dump();
    files.push_back(job.string());
  }
  return files;
}

// The text ends with the job files, and callers append the --stream option for the queue they
// measure.
std::string submit_command(const std::string& url, const std::vector<std::string>& files) {
  std::string c = quote(kExe) + " submit --redis " + url + " --wait";
  for (const std::string& f : files) c += " " + quote(f);
  return c;
}

}  // namespace

int main() {
  const std::vector<int> cpus = usable_cpus();
  // Four workers of 2 cores and one core for Redis make 9. A smaller machine is reported but is
  // not a failure, hence the exit status 0.
  if (cpus.size() < 4 * kCoresEach + 1) {
    std::printf("bench_farm: %zu cores here, %d needed (4 workers of %d and one for Redis); not measured\n", cpus.size(),
                4 * kCoresEach + 1, kCoresEach);
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("kestrava-bench-farm-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The port comes from the pid and lies between 20000 and 39999, so that concurrent runs seldom
  // meet: pid 45123 gives 25123.
  const int port = 20000 + ::getpid() % 20000;
  const std::string url = "redis://127.0.0.1:" + std::to_string(port);
  const pid_t redis = spawn({"redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                             "--dir", dir.string(), "--logfile", (dir / "redis.log").string()},
                            {cpus[4 * kCoresEach]}, (dir / "redis.log").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // Indexed by the number of workers, so just the slots 1, 2 and 4 are filled. The round with one
  // worker must come first because the later ones divide by its rate.
  double per_minute[5] = {};
  for (int workers : {1, 2, 4}) {
    // A stream of its own for each round keeps the entries of an earlier round, whose workers were
    // killed, out of this one.
    const std::string stream = "farm" + std::to_string(workers);
    std::vector<pid_t> pids;
    for (int w = 0; w < workers; ++w) {
      // Worker w takes positions 2w and 2w + 1 of the list, so worker 3 has 6 and 7, and position
      // 8 stays with Redis.
      const std::vector<int> mine(cpus.begin() + w * kCoresEach, cpus.begin() + (w + 1) * kCoresEach);
      pids.push_back(spawn({kExe, "worker", "--redis", url, "--stream", stream, "--name", "w" + std::to_string(w), "--threads",
                            std::to_string(kCoresEach)},
                           mine, (dir / (stream + "-w" + std::to_string(w) + ".log")).string()));
    }
    // The pause lets the workers start before the clock does, so that their start-up is not
    // counted as work.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto files = write_jobs(dir, stream, kJobs);
    const auto t0 = std::chrono::steady_clock::now();
    const std::string out = run(submit_command(url, files) + " --stream " + stream);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (pid_t p : pids) stop(p);
    // Results are the lines that begin with a brace; other output is skipped. The rate is computed
    // from kJobs, so it holds only if all 24 jobs report done.
    int done = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("{") && Json::parse(line).value("status", "") == "done") ++done;
    if (done != kJobs) {
      std::fprintf(stderr, "bench_farm: %d of %d jobs done with %d workers\n", done, kJobs, workers);
      stop(redis);
      return 1;
    }
    per_minute[workers] = kJobs / seconds * 60;
    std::printf("%d worker%s: %d videos in %.1f s, %.1f videos per minute, %.2f x one worker\n", workers, workers > 1 ? "s" : "", kJobs,
                seconds, per_minute[workers], per_minute[workers] / per_minute[1]);
  }
  std::printf("scaling: %.2f x at 2 workers (target 1.8), %.2f x at 4 (target 3.4)\n", per_minute[2] / per_minute[1],
              per_minute[4] / per_minute[1]);

  // Overhead: an idle worker, one job at a time; the entry's id is the time Redis added it.
  const pid_t worker = spawn({kExe, "worker", "--redis", url, "--stream", "overhead", "--name", "w", "--threads", std::to_string(kCoresEach)},
                             std::vector<int>(cpus.begin(), cpus.begin() + kCoresEach), (dir / "overhead.log").string());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::vector<double> overhead;
  const auto files = write_jobs(dir, "overhead", kOverheadJobs);
  for (const std::string& f : files) {
    // Submitting one file and waiting for its result leaves the worker idle before the next job is
    // added; otherwise the time spent on the previous video would count as overhead.
    const std::string out = run(submit_command(url, {f}) + " --stream overhead");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("{")) continue;
      const Json r = Json::parse(line);
      // A stream id is milliseconds, a hyphen and a sequence number: from 1700000000123-0 the part
      // before the hyphen is 1700000000123, which is subtracted from the worker's start time.
      const std::string entry = r.value("entry", "");
      overhead.push_back(std::stod(r.value("startedMs", "0")) - std::stod(entry.substr(0, entry.find('-'))));
    }
  }
  stop(worker);
  stop(redis);
  std::sort(overhead.begin(), overhead.end());
  // The figures are printed only when there is one result per job. With 10 of them the median
  // shown is element 5 of the sorted list, the upper of the two middle values.
  if (overhead.size() == files.size())
    std::printf("queue overhead per job (added to taken): median %.1f ms, worst %.1f ms of %zu\n", overhead[overhead.size() / 2],
                overhead.back(), overhead.size());
  // With the error code given, a directory that can't be removed does not throw and leaves the
  // result of the benchmark alone.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
