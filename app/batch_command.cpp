// `kestrava batch JOBS.jsonl`: one video per line, several renders at a time. Each render is a
// `kestrava render` of its own (its own process, threads and work folder), so a job that fails or
// crashes takes no other with it, and a killed batch leaves what a killed render leaves: nothing.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/batch_plan.h"
#include "app/cli.h"
#include "app/command.h"
#include "app/render_inputs.h"
#include "app/render_process.h"
#include "platform/json.h"
#include "platform/recorder.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Renders the jobs of a file in parallel child processes and sums up how they went. run_batch
// reads the command line, plans one Run per job, settles those that are broken or already
// rendered, and then loops: start renders up to the limit, poll their pipes, reap the ended ones,
// redraw the Board. A Run's status carries the result through to the report, the summary and the
// exit status. A signal only sets g_signal; the loop notices it, stops the children and waits for
// them.
const char* const kBatchUsage =
    "usage: kestrava batch JOBS.jsonl [-j N] [--out DIR] [--threads N] [--force] [--report FILE] [--quiet]\n"
    "\n"
    "Renders one video per line of JOBS.jsonl, each line a job as `kestrava render JOB.json` reads\n"
    "it (docs/job.schema.json; paths relative to the JOBS.jsonl file), several at a time.\n"
    "\n"
    "  -j, --jobs N       renders at a time (default: what the cores and memory allow)\n"
    "  --out DIR          where outputs named relatively go, and JOBS-LINE.mp4 for a job without an\n"
    "                     output (default: the folder of JOBS.jsonl)\n"
    "  --threads N        threads of each render (default: the cores shared among the renders)\n"
    "  --force            renders a job again even when its output is a complete video\n"
    "  --report FILE      writes a JSON report: per job its output, status, frames, seconds, peak\n"
    "                     memory and warnings\n"
    "  -q, --quiet        no progress, only errors and the summary\n"
    "\n"
    "A job whose output is already a complete video is skipped, so a batch that was stopped or\n"
    "killed finishes the rest when run again. A job that fails (a bad photo, theme or field) is\n"
    "named with its line and reason and the others go on. Standard error shows a line per running\n"
    "job and a total (done, failed, left, time left).\n"
    "\n"
    "Exit status: 0 every job done, 1 a job failed, 2 a bad command line or jobs file, 130\n"
    "interrupted (the running renders stop cleanly and leave nothing).\n"
    "\n"
    "example:\n"
    "  kestrava batch cards.jsonl -j 3 --out videos --report videos/report.json";

// Stored by the signal handler and read by the main loop; the handler does nothing else, as little
// is allowed inside one.
std::atomic<int> g_signal = 0;

// The options as typed. Whether one was given is asked of the parser's count, so an empty --out
// can be told from a missing one.
struct BatchWords {
  std::vector<std::string> positional;
  std::string jobs, out, threads, report;
  bool force = false, quiet = false;
};

// The parser keeps references to the fields of w, so w has to outlive it.
std::unique_ptr<CLI::App> batch_parser(BatchWords& w) {
  auto app = cli::new_parser("batch", &w.positional);
  app->add_option("-j,--jobs", w.jobs);
  app->add_option("--out", w.out);
  app->add_option("--threads", w.threads);
  app->add_flag("--force", w.force);
  app->add_option("--report", w.report);
  app->add_flag("-q,--quiet", w.quiet);
  return app;
}
std::unique_ptr<CLI::App> batch_parser_for_listing() {
  // Static because the returned parser still points into it after this function ends.
  static BatchWords unused;
  return batch_parser(unused);
}
// Initialised for its side effect: the parser is registered while the program starts up.
const bool batch_parser_registered = cli::register_parser("batch", batch_parser_for_listing);

int usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Counts the cores this process may run on, which can be fewer than the machine has, for example
  // under taskset.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // sysconf returns -1 when it cannot tell, and the clamp makes that 1.
  return static_cast<int>(std::clamp<long>(sysconf(_SC_NPROCESSORS_ONLN), 1, 4096));
}

// Memory a render may take at its peak (720 x 1280 frames, photos at display size, the encoder).
constexpr std::int64_t kRenderBytes = 700ll << 20;

std::int64_t available_memory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::int64_t kb = 0;
  std::string unit;
  // Reads lines such as "MemAvailable: 2048000 kB" as name, number and unit.
  while (in >> key >> kb >> unit)
    if (key == "MemAvailable:") return kb * 1024;
  // Without that line, enough for four renders is assumed.
  return 4 * kRenderBytes;
}

// Renders at a time: two cores each at least, as many as memory holds.
int default_parallel(int cores) {
  // At least 1, so that little free memory still allows one render.
  const std::int64_t by_memory = std::max<std::int64_t>(1, available_memory() / kRenderBytes);
  // With 12 cores and 3 GiB available, memory holds 3072 / 700 = 4 renders and the cores allow 6,
  // so 4 run. One core gives 0 by the halving, which the clamp raises to 1.
  return static_cast<int>(std::clamp<std::int64_t>(std::min<std::int64_t>(cores / 2, by_memory), 1, 64));
}

// write_report uses these values as indexes into an array of five, so a new one needs a larger
// array there.
enum class Status { waiting, skipped, running, done, failed };

struct Run {
  BatchJob job;
  Status status = Status::waiting;
  RenderProcess render;
  std::int64_t frames = 0;  // of the complete video
  std::string error;
  double seconds = 0;
  std::int64_t peak_bytes = 0;
};

// Starts the render of `r` with errors and progress into pipes of ours.
bool start(Run& r, const std::string& exe, int threads, bool force) {
  std::vector<std::string> words = r.job.words;
  words.insert(words.end(), {"--threads", std::to_string(threads)});
  if (force) words.push_back("-y");
  // On failure the status stays as it was; run_batch marks the job failed and reads errno for the
  // reason, so nothing may come between that could change errno.
  if (!start_render_process(r.render, exe, words)) return false;
  r.status = Status::running;
  return true;
}

std::string clock_text(double seconds) {
  // Clamped before the cast, so a huge estimate cannot overflow the int, then rounded: 75.6
  // becomes 76 and prints as "1:16", and 3725 prints as "1:02:05".
  const int s = static_cast<int>(std::clamp(seconds, 0.0, 1e7) + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

// Writes progress to standard error. On a terminal it keeps a block of lines at the bottom and
// redraws it in place, with shown_ as the height of that block. Elsewhere it adds plain lines now
// and then. Anything else printed while the block is up needs clear() first, or the next redraw
// would erase the wrong lines.
class Board {
 public:
  Board(bool quiet) : quiet_(quiet), tty_(::isatty(2)) {}
  // Plain lines off a terminal: one when a job ends.
  void ended(const Run& r) {
    // Failures are printed even when quiet.
    if (quiet_ && r.status != Status::failed) return;
    clear();
    if (r.status == Status::failed)
      std::fprintf(stderr, "kestrava batch: %s\n",
                   r.error.starts_with("line ") || r.error.find(", line ") != std::string::npos
                       ? r.error.c_str()
                       : ("line " + std::to_string(r.job.line) + ": " + r.error).c_str());
    else if (r.status == Status::skipped)
      std::fprintf(stderr, "line %d: %s is complete; skipped (--force renders it again)\n", r.job.line, r.job.output.c_str());
    else
      std::fprintf(stderr, "line %d: done: %s (%lld frames, %.1f s)\n", r.job.line, r.job.output.c_str(),
                   static_cast<long long>(r.frames), r.seconds);
  }
  void draw(const std::vector<Run>& runs, double elapsed, int parallel, bool force_line) {
    if (quiet_) return;
    int done = 0, failed = 0, left = 0;
    double job_seconds = 0;
    for (const Run& r : runs) {
      done += r.status == Status::done || r.status == Status::skipped;
      failed += r.status == Status::failed;
      left += r.status == Status::waiting || r.status == Status::running;
      if (r.status == Status::done) job_seconds += r.seconds;
    }
    // Skipped jobs count as done in the total but not here: they took no render time and would
    // pull the average down.
    const int rendered = static_cast<int>(std::count_if(runs.begin(), runs.end(), [](const Run& r) { return r.status == Status::done; }));
    // Average seconds a render, times the jobs left, shared among the parallel slots: 40 s on
    // average with 10 left and 4 at a time gives 100 s, "1:40 left". Running jobs count as whole
    // ones.
    const std::string eta = rendered > 0 ? clock_text(job_seconds / rendered * left / std::max(1, parallel)) + " left" : "time left unknown";
    char total[160];
    std::snprintf(total, sizeof total, "total: %d done, %d failed, %d left; %s; %s", done, failed, left, clock_text(elapsed).c_str(),
                  eta.c_str());
    if (!tty_) {
      const auto now = Clock::now();
      // Off a terminal the progress comes at most every five seconds, except when a job has just
      // ended.
      if (!force_line && now - last_line_ < std::chrono::seconds(5)) return;
      last_line_ = now;
      for (const Run& r : runs)
        if (r.status == Status::running) std::fprintf(stderr, "%s\n", job_line(r).c_str());
      std::fprintf(stderr, "%s\n", total);
      return;
    }
    clear();
    for (const Run& r : runs)
      if (r.status == Status::running) {
        std::fprintf(stderr, "%s\n", job_line(r).c_str());
        ++shown_;
      }
    std::fprintf(stderr, "%s\n", total);
    ++shown_;
  }
  void clear() {
    if (!tty_) return;
    // Moves the cursor up one line and erases it, once for each line drawn, until shown_ is 0
    // again.
    for (; shown_ > 0; --shown_) std::fputs("\033[1A\033[2K", stderr);
  }

 private:
  static std::string job_line(const Run& r) {
    // A total of 0 shows as 0%, which also avoids dividing by it; 300 of 900 frames gives 33.
    const int percent =
        r.render.total > 0 ? static_cast<int>(std::clamp<std::int64_t>(r.render.frames * 100 / r.render.total, 0, 100)) : 0;
    // snprintf cuts an overlong file name instead of running past the buffer.
    char buf[512];
    std::snprintf(buf, sizeof buf, "line %d: %3d%%, %lld/%lld frames, %s", r.job.line, percent, static_cast<long long>(r.render.frames),
                  static_cast<long long>(r.render.total), fs::path(r.job.output).filename().c_str());
    return buf;
  }
  bool quiet_, tty_;
  int shown_ = 0;
  Clock::time_point last_line_{};
};

// A render stopped by a signal is set back to waiting, so it is reported as "not run", like a job
// that never began.
const char* status_name(Status s) {
  switch (s) {
    case Status::skipped: return "skipped";
    case Status::done: return "done";
    case Status::failed: return "failed";
    case Status::running: return "interrupted";
    default: return "not run";
  }
}

// Written beside its name, then renamed: a report is whole or absent.
void write_report(const std::string& path, const std::vector<Run>& runs, double seconds) {
  Json jobs = Json::array();
  int counts[5] = {};
  for (const Run& r : runs) {
    ++counts[static_cast<int>(r.status)];
    Json j = {{"line", r.job.line}, {"status", status_name(r.status)}, {"output", r.job.output}};
    // Frames come from a checked, complete video, so other jobs have no such field. Time and
    // memory are known only for renders of this batch, not for skipped ones.
    if (r.status == Status::done || r.status == Status::skipped) j["frames"] = r.frames;
    if (r.status == Status::done) {
      j["seconds"] = r.seconds;
      j["peakMemoryBytes"] = r.peak_bytes;
    }
    j["warnings"] = r.render.warnings;
    if (r.status == Status::failed) j["error"] = r.error;
    jobs.push_back(std::move(j));
  }
  const Json report = {{"jobs", jobs},
                       {"done", counts[static_cast<int>(Status::done)]},
                       {"skipped", counts[static_cast<int>(Status::skipped)]},
                       {"failed", counts[static_cast<int>(Status::failed)]},
                       {"seconds", seconds}};
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << report.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    if (!out) throw std::runtime_error("the report " + path + " cannot be written (" + std::strerror(errno) + ")");
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw std::runtime_error("the report " + path + " cannot be written (" + ec.message() + ")");
  }
}

int run_batch(const std::vector<std::string>& args) {
  BatchWords w;
  auto app = batch_parser(w);
  const int cores = usable_cores();
  int parallel = 0, threads = 0;
  // Filled completely before the main loop, which keeps pointers to its elements while it polls;
  // adding a Run later could move them.
  std::vector<Run> runs;
  try {
    cli::parse(*app, args);
    if (w.positional.size() != 1) throw cli::UsageError(w.positional.empty() ? "name the jobs file (JOBS.jsonl)" : "one jobs file at a time");
    if (app->count("--jobs")) parallel = cli::whole_number("--jobs", w.jobs, 1, 64);
    if (app->count("--threads")) threads = cli::whole_number("--threads", w.threads, 1, 256);
    if (app->count("--out")) {
      std::error_code ec;
      if (w.out.empty()) throw cli::UsageError("--out: the folder name is empty");
      if (!fs::is_directory(w.out, ec)) throw cli::UsageError("--out " + w.out + ": no such folder");
    }
    if (app->count("--report") && w.report.empty()) throw cli::UsageError("--report: the file name is empty");
    // An exception here ends the batch as bad usage, while a fault in a single job arrives in its
    // problem field and fails that job alone.
    for (BatchJob& job : plan_batch(w.positional[0], app->count("--out") ? std::optional(w.out) : std::nullopt))
      runs.emplace_back().job = std::move(job);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrava batch: %s\n", e.what());
    return cli::kBadUsage;
  }
  if (parallel == 0) parallel = default_parallel(cores);
  // With 12 cores and 4 renders each gets 3 threads. With 2 cores and -j 8 the division gives 0,
  // raised to 1.
  if (threads == 0) threads = std::max(1, cores / parallel);

  struct sigaction sa {};
  // Installed before the first render starts. A signal also interrupts poll, so the loop reacts
  // without waiting out the timeout.
  sa.sa_handler = [](int sig) { g_signal = sig; };
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);

  Board board(w.quiet);
  // Settles what needs no render. A job that is still waiting afterwards has no output in the way,
  // or --force was given.
  for (Run& r : runs) {
    if (!r.job.problem.empty()) {
      r.status = Status::failed;
      r.error = r.job.problem;
      board.ended(r);
      continue;
    }
    const recorder::RecordingCheck check = recorder::check_recording(r.job.output);
    if (check.complete && !w.force) {
      r.status = Status::skipped;
      r.frames = check.video_frames;
      board.ended(r);
    } else if (!check.complete && !w.force && fs::exists(fs::symlink_status(r.job.output))) {
      // symlink_status does not follow links, so a dangling link at the output path also counts as
      // something being there.
      r.status = Status::failed;
      r.error = "line " + std::to_string(r.job.line) + ": " + r.job.output + " is there but no complete video (" + check.problem +
                "); --force replaces it";
      board.ended(r);
    }
  }

  const std::string exe = this_executable();
  const auto batch_start = Clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - batch_start).count(); };
  // Only moves forward, so a job is started at most once.
  std::size_t next = 0;
  auto running = [&] { return std::count_if(runs.begin(), runs.end(), [](const Run& r) { return r.status == Status::running; }); };
  bool stopping = false;
  for (;;) {
    // stopping makes the SIGTERM go out once. From then on no job is started, and the loop goes on
    // only until the running ones are reaped.
    if (g_signal && !stopping) {
      stopping = true;
      // The pid must be above 0, as kill with 0 or -1 would reach whole groups of processes.
      for (Run& r : runs)
        if (r.status == Status::running && r.render.pid > 0) ::kill(r.render.pid, SIGTERM);
    }
    // Tops up the free slots on each turn. Jobs already settled are stepped over, and a failed
    // start leaves its slot to the next job.
    while (!stopping && running() < parallel && next < runs.size()) {
      Run& r = runs[next++];
      if (r.status != Status::waiting) continue;
      if (!start(r, exe, threads, w.force)) {
        r.status = Status::failed;
        r.error = "the render could not be started (" + std::string(std::strerror(errno)) + ")";
        board.ended(r);
      }
    }
    // The slots were just filled as far as possible, so nothing running means that no job is left
    // or the batch is stopping.
    if (running() == 0) break;
    std::vector<pollfd> fds;
    std::vector<Run*> owners;
    for (Run& r : runs) {
      if (r.status != Status::running) continue;
      // A closed pipe has a negative descriptor and is left out. owners runs parallel to fds and
      // tells which Run a ready pipe belongs to.
      for (int fd : {r.render.err_fd, r.render.progress_fd})
        if (fd >= 0) fds.push_back({fd, POLLIN, 0}), owners.push_back(&r);
    }
    // The half-second limit keeps the elapsed time moving and ended renders reaped even when no
    // pipe has news.
    if (!fds.empty()) ::poll(fds.data(), fds.size(), 500);
    bool changed = false;
    // A hang-up or error counts as readable too, so read_render_output gets to see the end of a
    // pipe.
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) read_render_output(owners[i]->render, fds[i].fd);
    for (Run& r : runs) {
      if (r.status != Status::running) continue;
      // The second argument tells it that no pipe was left to poll on this turn.
      const std::optional<RenderEnd> end = reap_render_process(r.render, fds.empty());
      if (!end) continue;
      r.seconds = end->seconds;
      r.peak_bytes = end->peak_bytes;
      // A successful exit is not enough: the file itself must be a complete video. A render that
      // finishes well while the batch is stopping still counts as done.
      const recorder::RecordingCheck check = recorder::check_recording(r.job.output);
      if (end->succeeded && check.complete) {
        r.status = Status::done;
        r.frames = check.video_frames;
      } else if (end->succeeded) {
        r.status = Status::failed;
        r.error = "the video at " + r.job.output + " is not complete (" + check.problem + ")";
      } else if (stopping) {
        r.status = Status::waiting;  // stopped by us: left for the next run
      } else {
        r.status = Status::failed;
        r.error = end->reason;
      }
      if (r.status != Status::waiting) board.ended(r);
      changed = true;
    }
    board.draw(runs, elapsed(), parallel, changed);
  }
  board.clear();

  int done = 0, skipped = 0, failed = 0, left = 0;
  for (const Run& r : runs) {
    done += r.status == Status::done;
    skipped += r.status == Status::skipped;
    failed += r.status == Status::failed;
    left += r.status == Status::waiting;
  }
  if (!w.report.empty()) {
    try {
      write_report(w.report, runs, elapsed());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kestrava batch: %s\n", e.what());
      // Raises 0 to 1 and leaves a higher count alone, so a report that cannot be written makes
      // the exit status a failure.
      failed += failed == 0;
    }
  }
  std::fprintf(stderr, "kestrava batch: %d done, %d skipped (complete already), %d failed%s in %s\n", done, skipped, failed,
               left ? (", " + std::to_string(left) + " not run").c_str() : "", clock_text(elapsed()).c_str());
  // Only the videos made by this run go to standard output, one path a line; progress and summary
  // use standard error, so the list can be piped.
  for (const Run& r : runs)
    if (r.status == Status::done) std::printf("%s\n", r.job.output.c_str());
  // A signal decides the exit status even when jobs failed too.
  if (g_signal) return cli::kInterrupted;
  return failed ? cli::kFailed : cli::kDone;
}

}  // namespace

KESTRAVA_COMMAND(batch, "batch", "render one video per line of a jobs file, several at a time", kBatchUsage, run_batch);

}  // namespace kestrava::app
