// `kestrava worker`: renders the jobs of a Redis stream, one consumer of a consumer group among
// others on other machines. Each render is a `kestrava render` of its own, so a job that crashes
// takes no worker with it. An entry is acknowledged only once its video is at its final name (or
// the job is set aside), so a worker that dies leaves its job pending for another to claim.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "app/cli.h"
#include "app/command.h"
#include "app/queue_job.h"
#include "app/queue_names.h"
#include "app/redis_link.h"
#include "app/queue_options.h"
#include "app/redis_password.h"
#include "app/render_child.h"
#include "app/worker_metrics.h"
#include "platform/json.h"
#include "platform/recorder.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kWorkerUsage =
    "usage: kestrava worker --redis URL [--redis-password-file FILE] [--stream NAME] [--group NAME]\n"
    "                       [--name WORKER] [-j N] [--threads N] [--lease SECONDS]\n"
    "                       [--job-timeout SECONDS] [--metrics-port P]\n"
    "\n"
    "Renders the jobs `kestrava submit` adds to a Redis stream, together with any number of other\n"
    "workers on this machine or others (docs/scaling.md). Each job is a job file's JSON with its\n"
    "paths absolute (docs/job.schema.json); its output is usually in a folder all workers share.\n"
    "\n"
    "  --redis URL        the queue: redis://[USER:@]HOST[:PORT][/DB]\n"
    "  --redis-password-file FILE\n"
    "                     the Redis password: the first line of FILE; without it the password is\n"
    "                     KESTRAVA_REDIS_PASSWORD or else REDISCLI_AUTH. One in the URL\n"
    "                     (redis://[USER]:PASSWORD@HOST) still works, but every user sees it (ps)\n"
    "  --stream NAME      the job stream (default: kestrava:jobs); results go to NAME:results and\n"
    "                     jobs set aside to NAME:dead\n"
    "  --group NAME       the consumer group the workers share (default: kestrava-workers)\n"
    "  --name WORKER      this worker's name in the group (default: HOST-PID)\n"
    "  -j, --jobs N       renders at a time (default: 1)\n"
    "  --threads N        threads of each render (default: the cores shared among the renders)\n"
    "  --lease SECONDS    a job whose worker has not been heard of for this long is taken over by\n"
    "                     another (default: 30); a running render renews its lease\n"
    "  --job-timeout SECONDS\n"
    "                     a render running longer is stopped and counts as a failed try, \"timed\n"
    "                     out after SECONDS s\" (default: 1800, at most 86400)\n"
    "  --metrics-port P   serves Prometheus metrics on port P (jobs done, failed, running, seconds\n"
    "                     per video, queue lag)\n"
    "\n"
    "A video is written beside its output under a hidden name and gets its final name only when it\n"
    "is complete; then the job is acknowledged and its result added. A job delivered again after\n"
    "it completed is not rendered again. A job that fails the same way 3 times is moved to the\n"
    "dead-letter stream with its reason. When Redis cannot be reached the worker tries again, ever\n"
    "more slowly up to every 5 s; it never exits for that.\n"
    "\n"
    "SIGTERM or Ctrl-C: no new job is taken, the running ones are finished, then the worker exits.\n"
    "A second one stops the renders and gives their jobs back to the queue at once.\n"
    "\n"
    "Exit status: 0 stopped by a signal after finishing, 1 Redis refuses the password (or asks for\n"
    "one) or the metrics port cannot be taken, 2 a bad command line, 130 stopped by a second signal.\n"
    "\n"
    "example:\n"
    "  kestrava worker --redis redis://queue.internal:6379 -j 2 --metrics-port 9464";

// Records a job's outcome once per job id: the result (and the dead letter) are added only by the
// first to set the job's key; every caller acknowledges its entry.
const char* const kFinishScript = R"lua(
local dead_fields = tonumber(ARGV[4])
local recorded = redis.call('SET', KEYS[1], ARGV[3], 'NX')
if recorded then
  if dead_fields > 0 then redis.call('XADD', KEYS[4], '*', unpack(ARGV, 5, 4 + dead_fields)) end
  redis.call('XADD', KEYS[2], '*', unpack(ARGV, 5 + dead_fields))
end
redis.call('XACK', KEYS[3], ARGV[1], ARGV[2])
if recorded then return 1 end
return 0
)lua";

// Puts a job back at the end of the stream as a new entry; the acknowledgement first, so that a
// call repeated after a lost reply adds nothing.
const char* const kRequeueScript = R"lua(
if redis.call('XACK', KEYS[1], ARGV[1], ARGV[2]) == 1 then
  redis.call('XADD', KEYS[1], '*', unpack(ARGV, 3))
  return 1
end
return 0
)lua";

// Renews the lease of an entry this worker still holds (resets its idle time); 0 when another
// worker has taken it over.
const char* const kRenewScript = R"lua(
local p = redis.call('XPENDING', KEYS[1], ARGV[1], ARGV[3], ARGV[3], 1)
if p[1] and p[1][2] == ARGV[2] then
  redis.call('XCLAIM', KEYS[1], ARGV[1], ARGV[2], 0, ARGV[3], 'JUSTID')
  return 1
end
return 0
)lua";

constexpr std::size_t kMaxEntryFields = 64;

std::atomic<int> g_signals = 0;

struct WorkerWords {
  std::vector<std::string> positional;
  QueueWords queue;
  std::string group = kDefaultWorkerGroup, name, jobs, threads, lease, job_timeout, metrics_port;
};

std::unique_ptr<CLI::App> worker_parser(WorkerWords& w) {
  auto app = cli::new_parser("worker", &w.positional);
  add_queue_options(*app, w.queue);
  app->add_option("--group", w.group);
  app->add_option("--name", w.name);
  app->add_option("-j,--jobs", w.jobs);
  app->add_option("--threads", w.threads);
  app->add_option("--lease", w.lease);
  app->add_option("--job-timeout", w.job_timeout);
  app->add_option("--metrics-port", w.metrics_port);
  return app;
}
std::unique_ptr<CLI::App> worker_parser_for_listing() {
  static WorkerWords unused;
  return worker_parser(unused);
}
const bool worker_parser_registered = cli::register_parser("worker", worker_parser_for_listing);

std::string host_name() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "worker";
  return buf;
}

// Stderr lines from several threads stay whole.
void say(const std::string& line) {
  static std::mutex m;
  std::lock_guard lock(m);
  std::fprintf(stderr, "kestrava worker: %s\n", line.c_str());
}

struct Settings {
  RedisAddress address;
  QueueNames names;
  std::string group, consumer;
  int threads = 1;
  std::chrono::milliseconds lease{30000};
  std::chrono::seconds job_timeout{1800};
};

struct Entry {
  std::string id;
  std::map<std::string, std::string> fields;
  bool refused = false;  // more fields than any job has
};

std::vector<Entry> entries_of(const RedisReply& list) {
  std::vector<Entry> out;
  if (list.kind != RedisReply::Kind::array) return out;
  for (const RedisReply& e : list.items) {
    if (e.at(0).kind != RedisReply::Kind::text) continue;
    Entry entry;
    entry.id = e.at(0).text;
    const RedisReply& f = e.at(1);
    if (f.items.size() > 2 * kMaxEntryFields) entry.refused = true;
    for (std::size_t i = 0; !entry.refused && i + 1 < f.items.size(); i += 2) entry.fields[f.items[i].text] = f.items[i + 1].text;
    out.push_back(std::move(entry));
  }
  return out;
}

class Slot {
 public:
  Slot(const Settings& s, WorkerCounters& c) : s_(s), c_(c), link_(s.address, std::chrono::seconds(3)) {}

  void run() {
    while (g_signals == 0) {
      std::optional<Entry> e = next();
      if (e) handle(*e);
    }
  }

 private:
  // Waiting for work ends with the first signal; recording a finished one only with a second.
  static bool stop_waiting() { return g_signals > 0; }
  static bool give_up() { return g_signals > 1; }

  std::optional<RedisReply> call(const std::vector<std::string>& args, bool (*stop)(), std::chrono::milliseconds extra = {}) {
    auto reply = link_.try_call(args, extra);
    if (!reply) {
      c_.redis_up = 0;
      say("Redis is not answering (" + link_.last_problem() + "); trying again");
      reply = link_.call(args, stop, extra);
      if (reply) say("Redis answers again");
    }
    if (reply) c_.redis_up = 1;
    return reply;
  }

  bool ensure_group() {
    const auto r = call({"XGROUP", "CREATE", s_.names.jobs, s_.group, "0", "MKSTREAM"}, stop_waiting);
    if (r && r->is_error() && !r->text.starts_with("BUSYGROUP")) {
      say("the group " + s_.group + " cannot be made (" + r->text + ")");
      return false;
    }
    return r.has_value();
  }

  // An entry idle past its lease (its worker gone) first, else a new one.
  std::optional<Entry> next() {
    if (!group_ready_) {
      group_ready_ = ensure_group();
      if (!group_ready_) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return std::nullopt;
      }
    }
    auto claimed = call({"XAUTOCLAIM", s_.names.jobs, s_.group, s_.consumer, std::to_string(s_.lease.count()), cursor_, "COUNT", "1"},
                        stop_waiting);
    if (!claimed) return std::nullopt;
    if (claimed->is_error()) {
      if (claimed->text.starts_with("NOGROUP")) group_ready_ = false;
      else say("XAUTOCLAIM: " + claimed->text);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return std::nullopt;
    }
    cursor_ = claimed->at(0).kind == RedisReply::Kind::text ? claimed->at(0).text : "0-0";
    if (auto list = entries_of(claimed->at(1)); !list.empty()) {
      say("took over " + list.front().id + ", idle past its lease");
      return list.front();
    }
    auto read = call({"XREADGROUP", "GROUP", s_.group, s_.consumer, "COUNT", "1", "BLOCK", "1000", "STREAMS", s_.names.jobs, ">"},
                     stop_waiting, std::chrono::seconds(1));
    if (!read) return std::nullopt;
    if (read->is_error()) {
      if (read->text.starts_with("NOGROUP")) group_ready_ = false;
      else say("XREADGROUP: " + read->text);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return std::nullopt;
    }
    if (auto list = entries_of(read->at(0).at(1)); !list.empty()) return list.front();
    return std::nullopt;
  }

  std::vector<std::string> result_fields(const QueueJob& q, const std::string& status) const {
    return {"id", q.id, "status", status, "output", q.output, "worker", s_.consumer, "entry", q.entry, "startedMs", std::to_string(taken_ms_)};
  }

  // Records the outcome (once per job id) and acknowledges the entry; false when Redis could not
  // be told before a second signal (the entry then stays pending and is claimed by another).
  bool finish(const QueueJob& q, std::vector<std::string> result, const std::vector<std::string>& dead = {}) {
    const std::string key = s_.names.done_prefix + (is_queue_job_id(q.id) ? q.id : "entry:" + q.entry);
    std::vector<std::string> args = {"EVAL", kFinishScript, "4", key, s_.names.results, s_.names.jobs, s_.names.dead, s_.group, q.entry,
                                     q.output.empty() ? std::string("set aside") : q.output, std::to_string(dead.size())};
    args.insert(args.end(), dead.begin(), dead.end());
    args.insert(args.end(), result.begin(), result.end());
    for (;;) {
      const auto r = call(args, give_up);
      if (!r) return false;
      if (!r->is_error()) return true;
      say("the result of " + q.entry + " cannot be recorded (" + r->text + "); trying again");
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (give_up()) return false;
    }
  }

  void set_aside(const QueueJob& q, const std::string& reason, int tries) {
    ++c_.dead;
    say("job " + (q.id.empty() ? q.entry : q.id) + ": set aside in " + s_.names.dead + ": " + reason);
    std::vector<std::string> result = result_fields(q, "failed");
    result.insert(result.end(), {"error", reason, "tries", std::to_string(tries)});
    finish(q, result,
           {"id", q.id, "entry", q.entry, "job", q.text, "reason", reason, "tries", std::to_string(tries), "worker", s_.consumer});
  }

  void failed(const QueueJob& q, const std::string& reason) {
    ++c_.failed;
    const int tries = reason == q.reason ? q.tries + 1 : 1;
    if (tries >= kQueueTriesBeforeDeadLetter) return set_aside(q, reason, tries);
    say("job " + q.id + ": failed (try " + std::to_string(tries) + "): " + reason);
    std::vector<std::string> args = {"EVAL", kRequeueScript, "1", s_.names.jobs, s_.group, q.entry};
    const auto fields = queue_job_fields(q.id, q.text, tries, reason);
    args.insert(args.end(), fields.begin(), fields.end());
    call(args, give_up);
  }

  void give_back(const QueueJob& q) {
    std::vector<std::string> args = {"EVAL", kRequeueScript, "1", s_.names.jobs, s_.group, q.entry};
    const auto fields = queue_job_fields(q.id, q.text, q.tries, q.reason);
    args.insert(args.end(), fields.begin(), fields.end());
    if (link_.try_call(args)) say("job " + q.id + ": given back to the queue");
  }

  void handle(const Entry& e) {
    taken_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    QueueJob q;
    if (e.refused) {
      q.entry = e.id;
      q.problem = "entry " + e.id + ": more than " + std::to_string(kMaxEntryFields) + " fields";
    } else {
      q = read_queue_job(e.id, e.fields);
    }
    if (!q.problem.empty()) return set_aside(q, q.problem, 1);

    // Nothing is started yet: a signal while Redis is away leaves the entry pending for another.
    const auto done = call({"EXISTS", s_.names.done_prefix + q.id}, stop_waiting);
    if (!done) return;
    if (done->integer == 1) {
      ++c_.duplicates;
      say("job " + q.id + ": complete already; entry " + q.entry + " acknowledged without a render");
      call({"XACK", s_.names.jobs, s_.group, q.entry}, give_up);
      return;
    }
    // A video at the output: this job's, left by a worker that died before recording it, or
    // something else that is never replaced.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(q.output, ec))) {
      const recorder::RecordingCheck check = recorder::check_recording(q.output);
      if (!check.complete)
        return failed(q, q.output + " is there but no complete video (" + check.problem + "); a queued job never replaces it");
      auto result = result_fields(q, "done");
      result.insert(result.end(), {"frames", std::to_string(check.video_frames), "note", "the video was complete already"});
      if (finish(q, result)) ++c_.done;
      return;
    }

    const fs::path out(q.output);
    const std::string part = (out.parent_path() / ("." + out.stem().string() + "." + q.id + "." + s_.consumer + ".part" +
                                                   out.extension().string()))
                                 .string();
    fs::remove(part, ec);
    std::vector<std::string> words = q.words;
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i] == "--output") words[i + 1] = part;

    say("job " + q.id + ": rendering " + q.output);
    ++c_.running;
    auto renewed = Clock::now();
    const auto every = s_.lease / 3;
    const RenderChildResult r = run_render_child(
        words, s_.threads, s_.job_timeout,
        [&] {
          if (Clock::now() - renewed < every) return;
          renewed = Clock::now();
          const auto kept = link_.try_call({"EVAL", kRenewScript, "1", s_.names.jobs, s_.group, s_.consumer, q.entry});
          if (kept && kept->kind == RedisReply::Kind::integer && kept->integer == 0)
            say("job " + q.id + ": taken over by another worker; the first to finish names the video");
        },
        give_up);
    --c_.running;

    if (r.timed_out) {
      fs::remove(part, ec);
      return failed(q, "timed out after " + std::to_string(s_.job_timeout.count()) + " s");
    }
    if (r.stopped) {
      fs::remove(part, ec);
      return give_back(q);
    }
    if (!r.succeeded) {
      fs::remove(part, ec);
      return failed(q, r.reason);
    }
    const recorder::RecordingCheck check = recorder::check_recording(part);
    if (!check.complete) {
      fs::remove(part, ec);
      return failed(q, "the render's video is not complete (" + check.problem + ")");
    }
    // The final name appears whole and is never replaced: a second completion of the job leaves
    // the first one's video.
    bool placed = ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, q.output.c_str(), RENAME_NOREPLACE) == 0;
    int why = placed ? 0 : errno;
    if (!placed && (why == EINVAL || why == ENOSYS)) {
      placed = ::link(part.c_str(), q.output.c_str()) == 0;
      why = placed ? 0 : errno;
      if (placed) fs::remove(part, ec);
    }
    if (!placed) {
      fs::remove(part, ec);
      if (why != EEXIST) return failed(q, "the video could not be put at " + q.output + " (" + std::strerror(why) + ")");
      ++c_.duplicates;
      say("job " + q.id + ": another worker finished it first; its video stays");
    }
    Json warnings = r.warnings;
    auto result = result_fields(q, "done");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    result.insert(result.end(), {"frames", std::to_string(check.video_frames), "seconds", seconds, "peakMemoryBytes",
                                 std::to_string(r.peak_bytes), "warnings", warnings.dump()});
    if (finish(q, result) && placed) {
      ++c_.done;
      c_.video_millis += static_cast<std::int64_t>(r.seconds * 1000);
      say("job " + q.id + ": done: " + q.output + " (" + std::to_string(check.video_frames) + " frames, " + seconds + " s)");
    }
  }

  const Settings& s_;
  WorkerCounters& c_;
  RedisLink link_;
  std::string cursor_ = "0-0";
  bool group_ready_ = false;
  long long taken_ms_ = 0;  // when the entry in hand was taken (Unix ms, as entry ids count)
};

// The group's lag and pending count for the metrics, every 2 s while the slots run.
void watch_queue(const Settings& s, WorkerCounters& c, const std::atomic<bool>& over) {
  RedisLink link(s.address, std::chrono::seconds(2));
  while (!over) {
    if (const auto r = link.try_call({"XINFO", "GROUPS", s.names.jobs}); r && r->kind == RedisReply::Kind::array) {
      for (const RedisReply& g : r->items) {
        std::map<std::string, const RedisReply*> info;
        for (std::size_t i = 0; i + 1 < g.items.size(); i += 2) info[g.items[i].text] = &g.items[i + 1];
        if (!info.contains("name") || info["name"]->text != s.group) continue;
        if (info.contains("lag") && info["lag"]->kind == RedisReply::Kind::integer) c.queue_lag = info["lag"]->integer;
        if (info.contains("pending") && info["pending"]->kind == RedisReply::Kind::integer) c.queue_pending = info["pending"]->integer;
      }
    }
    for (int i = 0; i < 20 && !over; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

int run_worker(const std::vector<std::string>& args) {
  WorkerWords w;
  auto app = worker_parser(w);
  Settings s;
  int slots = 1;
  std::optional<int> metrics_port;
  QueueChoice queue;
  try {
    cli::parse(*app, args);
    if (!w.positional.empty()) throw cli::UsageError("\"" + w.positional[0] + "\": a worker takes no files; its jobs come from Redis");
    queue = read_queue_options(*app, w.queue);
    s.address = queue.address;
    if (w.group.empty() || w.group.size() > 200) throw cli::UsageError("--group: a name of 1 to 200 characters");
    if (app->count("--jobs")) slots = cli::whole_number("--jobs", w.jobs, 1, 64);
    if (app->count("--lease")) s.lease = std::chrono::seconds(cli::whole_number("--lease", w.lease, 1, 86400));
    if (app->count("--job-timeout")) s.job_timeout = std::chrono::seconds(cli::whole_number("--job-timeout", w.job_timeout, 1, 86400));
    if (app->count("--metrics-port")) metrics_port = cli::whole_number("--metrics-port", w.metrics_port, 1, 65535);
    s.consumer = app->count("--name") ? w.name : host_name() + "-" + std::to_string(::getpid());
    if (!is_queue_job_id(s.consumer)) throw cli::UsageError("--name: 1 to 128 letters, digits, '.', '_' or '-'");
    const int cores = static_cast<int>(std::clamp<long>(sysconf(_SC_NPROCESSORS_ONLN), 1, 4096));
    s.threads = app->count("--threads") ? cli::whole_number("--threads", w.threads, 1, 256) : std::max(1, cores / slots);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrava worker: %s\n", e.what());
    return cli::kBadUsage;
  }
  s.names = queue_names(queue.stream);
  s.group = w.group;

  if (queue.password_warning) say(*queue.password_warning);
  // Unreachable is waited out below; a refused password would be refused for ever.
  {
    RedisLink probe(s.address, std::chrono::seconds(3));
    if (const auto refusal = redis_login_refusal(probe)) {
      say(*refusal);
      return cli::kFailed;
    }
  }

  WorkerCounters counters;
  std::unique_ptr<MetricsServer> metrics;
  if (metrics_port) {
    try {
      metrics = std::make_unique<MetricsServer>(*metrics_port, counters);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kestrava worker: %s\n", e.what());
      return cli::kFailed;
    }
  }
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_signals.fetch_add(1); };
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  say(s.consumer + " works for the group " + s.group + " on " + s.names.jobs + " at " + s.address.host + ":" +
      std::to_string(s.address.port) + " (" + std::to_string(slots) + " at a time)");
  std::atomic<bool> over = false;
  std::thread watcher(watch_queue, std::cref(s), std::ref(counters), std::cref(over));
  std::vector<std::thread> threads;
  for (int i = 0; i < slots; ++i)
    threads.emplace_back([&] {
      Slot slot(s, counters);
      slot.run();
    });
  for (std::thread& t : threads) t.join();
  over = true;
  watcher.join();
  say(s.consumer + " stopped: " + std::to_string(counters.done.load()) + " done, " + std::to_string(counters.failed.load()) + " failed");
  return g_signals > 1 ? cli::kInterrupted : cli::kDone;
}

}  // namespace

KESTRAVA_COMMAND(worker, "worker", "render the jobs of a Redis queue, with other workers on other machines", kWorkerUsage, run_worker);

}  // namespace kestrava::app
