// Render workers on a real Redis (a redis-server of the test's own): many workers share the jobs
// and each job completes once; a worker killed mid-job, a job delivered twice, a job that always
// fails, a Redis restart and SIGTERM. The jobs are the text theme's 10 s, rendered with one thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "app/queue_job.h"
#include "platform/recorder.h"
#include "tests/app/redis_server.h"
#include "tests/recorder/media_probe.h"
#include "tests/support/run_kestrava.h"
#include "tests/support/sanitizers.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;
using recorder::testing::run_command;
using recorder::testing::shell_quote;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Runs the real kestrava executable as forked workers against a Redis server of each test's own
// and judges them from outside: by the result and dead streams, the group's counters, log text,
// metrics and the videos on disk. Jobs arrive through `kestrava submit`, or as raw XADD entries
// when a test needs a repeated id or a malformed job. Workers finish in their own time, so tests
// poll with wait_for. Each test declares the folder, then the server, then the workers, so
// destruction ends the workers first and removes the folder last.
const std::string kExe = KESTRAVA_EXE;
const std::string kThemes = KESTRAVA_THEMES_DIR;
const std::string kPhotos = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/";
// Neither worker nor submit is told a stream name, so these three must equal the program's
// defaults.
const std::string kJobs = "kestrava:jobs";
const std::string kResults = "kestrava:jobs:results";
const std::string kDead = "kestrava:jobs:dead";
// Renders under the sanitizers take several times as long; what is waited for is the same.
#ifdef KESTRAVA_UNDER_ASAN
constexpr double kSlow = 4;
#else
// Stretches the deadlines of wait_for and Worker::wait: wait_for(20, ...) gives up after 20 s here
// and after 80 s under the sanitizer. The fixed sleeps are not scaled.
constexpr double kSlow = 1;
#endif

// A `kestrava worker` of its own, its standard error in a file; killed with the test.
class Worker {
 public:
  // `env`: the worker's own variables, set over the test's (an empty value unsets one); `url`
  // instead of the server's own.
  Worker(const RedisServer& redis, const TempFolder& f, const std::string& name, std::vector<std::string> more = {},
         std::vector<std::pair<std::string, std::string>> env = {}, std::string url = "")
      : log_(f.file(name + ".log")) {
    // The 2 s lease keeps the takeover of a dead worker's job short enough to test. Options in
    // `more` follow these, and argv points into args, so args must be complete before argv is
    // built.
    std::vector<std::string> args = {kExe, "worker", "--redis", url.empty() ? redis.url() : url, "--name", name, "--threads", "1", "--lease", "2"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Done in the child after the fork, so the test's own environment stays as it was. The list
      // is applied in order: a later value for the same name wins.
      for (const auto& [key, value] : env) value.empty() ? ::unsetenv(key.c_str()) : ::setenv(key.c_str(), value.c_str(), 1);
      // Truncated at each start, so a name used again, as in the loops over refused settings,
      // shows only the latest worker's log.
      const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      ::execv(kExe.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~Worker() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void signal(int sig) const { ::kill(pid_, sig); }
  bool alive() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Its exit status once it has ended within `seconds`, else -1.
  int wait(double seconds) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds * kSlow);
    for (int status = 0; Clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A death by signal is given as shells give it, 128 plus the signal's number: SIGKILL, 9,
        // reads as 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    return -1;
  }
  // SIGKILL cannot be caught, so the worker gets no chance to give its job back or tidy up. It is
  // reaped before this returns, so it is surely gone by the next step.
  void kill_hard() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
};

// Calls `done` about every 100 ms, so it must bear being repeated. The last call after the
// deadline counts a condition that came true during the final sleep.
bool wait_for(double seconds, const std::function<bool()>& done) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds * kSlow);
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// A relative `output` works only for a job that goes through submit, which makes it absolute; a
// job put into the stream by hand needs a full path or it is refused.
Json text_job(const std::string& name, const std::string& output) {
  return {{"theme", kThemes + "/text.pkg"}, {"names", {name}}, {"output", output}};
}

std::string write_job(const TempFolder& f, const std::string& name, const Json& job) {
  const std::string path = f.file(name + ".json");
  // The unnamed stream closes at the end of this statement, so the file is complete before submit
  // reads it. The path returned is also the key to the job's id in Submitted::ids.
  std::ofstream(path) << job.dump();
  return path;
}

struct Submitted {
  int status = -1;
  std::map<std::string, std::string> ids;  // job file -> id
  std::vector<Json> results;               // with --wait
};

// Blocks until the command ends. With `wait` it prints results as well, so a worker has to be
// running already or the command runs into its time limit.
Submitted submit(const RedisServer& redis, const std::vector<std::string>& files, bool wait) {
  std::vector<std::string> args = {"submit", "--redis", redis.url()};
  args.insert(args.end(), files.begin(), files.end());
  if (wait) args.push_back("--wait");
  // 120 s normally; under the sanitizer 4 * 120 = 480 is capped at 280.
  const CommandRun run = run_kestrava(args, RunOptions().within(static_cast<int>(std::min(120 * kSlow, 280.0))));
  Submitted s;
  s.status = run.status;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);) {
    // Two kinds of line share the output: a JSON object is a result, and anything with a tab is an
    // id, the tab and the job file, split at the first tab.
    if (line.starts_with("{")) s.results.push_back(Json::parse(line));
    else if (const auto tab = line.find('\t'); tab != std::string::npos) s.ids[line.substr(tab + 1)] = line.substr(0, tab);
  }
  return s;
}

// Looks only in the folder itself, not below it, so a test passes the very folder its videos go
// to.
std::vector<std::string> hidden_files(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".")) out.push_back(e.path().filename().string());
  return out;
}

// A field of the workers' group in XINFO GROUPS ("lag", "pending", ...); -1 when absent.
long long group_info(RedisServer& redis, const std::string& field) {
  // The reply holds one flat name and value list for each group, and the first group is the one
  // read. In it "lag" counts entries not yet delivered to the group, "pending" those delivered but
  // not acknowledged.
  const app::RedisReply r = redis.command({"XINFO", "GROUPS", kJobs});
  const app::RedisReply& g = r.at(0);
  for (std::size_t i = 0; i + 1 < g.items.size(); i += 2)
    if (g.items[i].text == field) return g.items[i + 1].integer;
  return -1;
}

// What the worker's --metrics-port serves, by name.
std::map<std::string, double> metrics(int port) {
  std::map<std::string, double> out;
  std::istringstream in(run_command("curl -s http://127.0.0.1:" + std::to_string(port) + "/metrics"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Lines starting with # are the format's comments. The others are a name, a space and a
    // number: "kestrava_worker_redis_up 1" is stored as 1.0 under that name.
    const auto space = line.find(' ');
    if (space != std::string::npos) out[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return out;
}

// Without a range XPENDING answers with a summary whose first item is the number of entries
// delivered but not yet acknowledged.
long long pending(RedisServer& redis) {
  const app::RedisReply r = redis.command({"XPENDING", kJobs, "kestrava-workers"});
  return r.at(0).integer;
}

TEST(Worker, TwentyJobsOverThreeWorkersEachCompleteOnce) {
  TempFolder f;
  RedisServer redis(f.path());
  fs::create_directories(f.file("videos"));
  std::vector<std::string> files;
  for (int i = 1; i <= 20; ++i)
    files.push_back(write_job(f, "card" + std::to_string(i), text_job("Name " + std::to_string(i), "videos/card" + std::to_string(i) + ".mp4")));
  // The third renders two at a time, both under its one name.
  Worker a(redis, f, "a"), b(redis, f, "b"), c(redis, f, "c", {"-j", "2"});
  // The workers are already running, and submit waits, so the results are all in when it returns.
  const Submitted s = submit(redis, files, true);
  EXPECT_EQ(s.status, 0) << a.log() << b.log() << c.log();
  ASSERT_EQ(s.ids.size(), 20u);
  ASSERT_EQ(s.results.size(), 20u);

  // The result stream, not only what submit saw: one entry per job, each done by one worker.
  std::map<std::string, int> per_id;
  std::set<std::string> workers;
  for (const StreamEntry& e : stream_entries(redis, kResults)) {
    ++per_id[e["id"]];
    workers.insert(e["worker"]);
    EXPECT_EQ(e["status"], "done") << e["error"];
    EXPECT_EQ(e["frames"], "300");
    // 10 << 20 is 10485760, or 10 MiB. A figure given in kilobytes by mistake would fail here
    // unless the render had used over 10 GiB.
    EXPECT_GT(std::stoll(e["peakMemoryBytes"]), 10 << 20);
    EXPECT_GT(std::stod(e["seconds"]), 0);
    EXPECT_EQ(e["warnings"], "[]");
  }
  EXPECT_EQ(per_id.size(), 20u);
  for (const auto& [file, id] : s.ids) {
    // A missing id reads as 0 from the map and a repeated one as 2 or more, so this catches both;
    // the count of ids above would miss a repeat.
    EXPECT_EQ(per_id[id], 1) << file;
    // The jobs gave "videos/cardN.mp4", which must have been resolved against the job file's
    // folder.
    const std::string output = f.path() + "/videos/" + fs::path(file).stem().string() + ".mp4";
    EXPECT_TRUE(recorder::check_recording(output).complete) << output;
  }
  // Two and not three: how the jobs spread over the workers is left to timing.
  EXPECT_GE(workers.size(), 2u) << "one worker did every job";
  EXPECT_EQ(pending(redis), 0);
  EXPECT_EQ(hidden_files(f.file("videos")), std::vector<std::string>{});
}

TEST(Worker, AJobOfAWorkerKilledMidRenderIsFinishedByAnother) {
  TempFolder f;
  RedisServer redis(f.path());
  auto first = std::make_unique<Worker>(redis, f, "first");
  const Submitted s = submit(redis, {write_job(f, "card", text_job("Ada", "card.mp4"))}, false);
  ASSERT_EQ(s.status, 0);
  // Killed while its render runs: the entry is pending on it.
  ASSERT_TRUE(wait_for(20, [&] {
    // With a range XPENDING lists single entries as id, consumer, idle time and delivery count, so
    // item 1 is the worker holding the job.
    const app::RedisReply p = redis.command({"XPENDING", kJobs, "kestrava-workers", "-", "+", "10"});
    return p.items.size() == 1 && p.at(0).at(1).text == "first";
  })) << first->log();
  // Being pending shows only that the job was delivered; the pause lets the render get under way
  // before the kill.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  first->kill_hard();
  // An unfinished render must never stand under the final name.
  EXPECT_FALSE(fs::exists(f.file("card.mp4")));

  const auto killed = Clock::now();
  Worker second(redis, f, "second");
  // The entry still belongs to the first worker, so the second can take it only after the 2 s
  // lease has run out.
  ASSERT_TRUE(wait_for(30, [&] { return stream_entries(redis, kResults).size() == 1; })) << second.log();
  const double took = std::chrono::duration<double>(Clock::now() - killed).count();
  const auto results = stream_entries(redis, kResults);
  EXPECT_EQ(results[0]["id"], s.ids.begin()->second);
  EXPECT_EQ(results[0]["status"], "done");
  EXPECT_EQ(results[0]["worker"], "second");
  EXPECT_TRUE(recorder::check_recording(f.file("card.mp4")).complete);
  EXPECT_LT(took, 25 * kSlow) << "the lease is 2 s and a render a few";
  EXPECT_EQ(pending(redis), 0);
  // Polled, as the leftovers may be cleared a little after the result is written.
  EXPECT_TRUE(wait_for(5, [&] { return hidden_files(f.path()).empty(); })) << ::testing::PrintToString(hidden_files(f.path()));
}

TEST(Worker, AJobDeliveredTwiceIsRenderedOnceAndReportedOnce) {
  struct Case {
    const char* what;
    int workers;  // one: the second delivery comes after the first is done; two: both at once
  } cases[] = {{"one after the other", 1}, {"at the same time", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder f;
    RedisServer redis(f.path());
    // An absolute output, as these entries bypass submit.
    const std::string text = text_job("Ada", f.file("card.mp4")).dump();
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> add = {"XADD", kJobs, "*"};
      // The same job id goes in twice, while the * in XADD gives each entry a stream id of its
      // own: two deliveries of one job.
      for (const std::string& field : app::queue_job_fields("card-1", text)) add.push_back(field);
      redis.command(add);
    }
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<int> ports;
    for (int i = 0; i < c.workers; ++i) {
      ports.push_back(free_port());
      workers.push_back(std::make_unique<Worker>(redis, f, "w" + std::to_string(i),
                                                 std::vector<std::string>{"--metrics-port", std::to_string(ports.back())}));
    }
    // All three conditions are needed. With one worker the first result can be in and nothing
    // pending while the second entry is still unread; only a lag of 0 shows that it was delivered
    // too.
    ASSERT_TRUE(wait_for(30, [&] {
      return stream_entries(redis, kResults).size() == 1 && pending(redis) == 0 && group_info(redis, "lag") == 0;
    })) << workers[0]->log();
    // A second result that must not come cannot be waited for, so it gets a second in which to
    // show up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto results = stream_entries(redis, kResults);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["status"], "done");
    EXPECT_TRUE(recorder::check_recording(f.file("card.mp4")).complete);
    EXPECT_TRUE(wait_for(5, [&] { return hidden_files(f.path()).empty(); })) << ::testing::PrintToString(hidden_files(f.path()));
    int renders = 0;
    for (const auto& w : workers) {
      const std::string log = w->log();
      // Each search starts one past the last match, so this counts every render the worker logged.
      for (std::size_t at = log.find(": rendering "); at != std::string::npos; at = log.find(": rendering ", at + 1)) ++renders;
    }
    EXPECT_EQ(renders, c.workers) << "one worker renders once; two at once may both render, one video is kept";
    double done = 0, duplicates = 0;
    for (int port : ports) {
      // The queue's lag is looked at every 2 s.
      EXPECT_TRUE(wait_for(5, [&] { return metrics(port)["kestrava_worker_queue_lag"] == 0; }));
      const auto m = metrics(port);
      done += m.at("kestrava_worker_jobs_done_total");
      duplicates += m.at("kestrava_worker_jobs_duplicate_total");
      EXPECT_EQ(m.at("kestrava_worker_jobs_running"), 0);
      EXPECT_EQ(m.at("kestrava_worker_redis_up"), 1);
    }
    // Summed over the workers because either may be the one that finds the job already done. The
    // two deliveries are then accounted for as 1 done + 1 duplicate.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(duplicates, 1);
  }
}

TEST(Worker, AJobFailingTheSameWayThreeTimesIsSetAsideWhileTheOthersComplete) {
  TempFolder f;
  RedisServer redis(f.path());
  fs::copy_file(kPhotos + "not-a-photo.jpg", f.file("broken.jpg"));
  const std::vector<std::string> files = {
      write_job(f, "good1", text_job("Ada", "good1.mp4")),
      write_job(f, "broken", {{"theme", kThemes + "/card.pkg"}, {"photos", {"broken.jpg"}}, {"output", "broken.mp4"}}),
      write_job(f, "good2", text_job("Grace", "good2.mp4")),
  };
  // Entries no job file could make: refused at once, never rendered.
  struct Bad {
    std::string id, job, reason_starts;
  } bad[] = {
      {"notjson", "{\"theme\": ", "job notjson: is not JSON"},
      {"relative", text_job("A", "relative.mp4").dump(), "job relative: /output: \"relative.mp4\" is relative"},
      {"bad/id", text_job("A", f.file("x.mp4")).dump(), "entry "},
  };
  // Added before any worker exists, so the workers' group has to read the stream from its
  // beginning to see them.
  for (const Bad& b : bad) {
    std::vector<std::string> add = {"XADD", kJobs, "*"};
    for (const std::string& field : app::queue_job_fields(b.id, b.job)) add.push_back(field);
    redis.command(add);
  }
  Worker w(redis, f, "w");
  const Submitted s = submit(redis, files, true);
  EXPECT_EQ(s.status, 1) << "a job failed";
  ASSERT_EQ(s.results.size(), 3u) << w.log();
  for (const Json& r : s.results) {
    // Results come in the order the jobs end, so the broken one is found by its id and not by its
    // place.
    if (r["id"] == s.ids.at(files[1])) {
      EXPECT_EQ(r["status"], "failed");
      EXPECT_TRUE(r["error"].get<std::string>().starts_with("photo " + f.file("broken.jpg") + ": cannot be read as a photo")) << r;
      EXPECT_EQ(r["tries"], 3);
    } else {
      EXPECT_EQ(r["status"], "done") << r;
    }
  }
  EXPECT_FALSE(fs::exists(f.file("broken.mp4")));
  const auto dead = stream_entries(redis, kDead);
  // The broken photo's job and the three malformed entries: 1 + 3.
  ASSERT_EQ(dead.size(), 4u);
  std::map<std::string, const StreamEntry*> by_id;
  // These pointers stay good because `dead` is not changed after this.
  for (const StreamEntry& d : dead) by_id[d["id"]] = &d;
  ASSERT_TRUE(by_id.contains(s.ids.at(files[1])));
  const StreamEntry& poison = *by_id[s.ids.at(files[1])];
  EXPECT_EQ(poison["tries"], "3");
  EXPECT_TRUE(poison["reason"].starts_with("photo " + f.file("broken.jpg"))) << poison["reason"];
  // The job file said only "broken.jpg"; the queued text holds the full path, so any worker can
  // find the photo.
  EXPECT_EQ(Json::parse(poison["job"])["photos"][0], f.file("broken.jpg"));
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.id);
    const std::string& id = b.id;
    ASSERT_TRUE(by_id.contains(id));
    // Another try cannot mend a malformed entry, so it is set aside on its first.
    EXPECT_EQ((*by_id[id])["tries"], "1");
    EXPECT_TRUE((*by_id[id])["reason"].starts_with(b.reason_starts)) << (*by_id[id])["reason"];
  }
  EXPECT_EQ(pending(redis), 0);
  // Acknowledging an entry does not remove it, so the length counts all that was added: 3
  // submitted and 3 by hand make 6, and the second and third tries of the broken job make 8.
  EXPECT_EQ(redis.command({"XLEN", kJobs}).integer, 0 + 6 + 2) << "two tries again, each a new entry";
}

TEST(Worker, RedisRestartedMidRunAndTheRunStillFinishes) {
  TempFolder f;
  // Append-only, as without it the restarted server would come back with empty streams.
  RedisServer redis(f.path(), true);
  std::vector<std::string> files;
  for (int i = 1; i <= 6; ++i) files.push_back(write_job(f, "card" + std::to_string(i), text_job("N" + std::to_string(i), "card" + std::to_string(i) + ".mp4")));
  ASSERT_EQ(submit(redis, files, false).status, 0);
  Worker a(redis, f, "a"), b(redis, f, "b");
  // The first result shows that the run is under way, so the stop falls in the middle of it.
  ASSERT_TRUE(wait_for(30, [&] { return !stream_entries(redis, kResults).empty(); })) << a.log();
  redis.stop();
  // Longer than a render: each worker finishes one while Redis is away.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  EXPECT_TRUE(a.alive());
  EXPECT_TRUE(b.alive());
  redis.start();
  // Counts distinct ids rather than entries, so a job reported twice does not stall the wait but
  // is caught by the count for each id below.
  ASSERT_TRUE(wait_for(60, [&] {
    std::set<std::string> ids;
    for (const StreamEntry& e : stream_entries(redis, kResults)) ids.insert(e["id"]);
    return ids.size() == 6 && pending(redis) == 0;
  })) << a.log() << b.log();
  std::map<std::string, int> per_id;
  for (const StreamEntry& e : stream_entries(redis, kResults)) {
    ++per_id[e["id"]];
    EXPECT_EQ(e["status"], "done");
  }
  for (const auto& [id, n] : per_id) EXPECT_EQ(n, 1) << id;
  for (const std::string& file : files) EXPECT_TRUE(recorder::check_recording(fs::path(file).replace_extension(".mp4")).complete) << file;
  EXPECT_TRUE(a.alive());
  EXPECT_TRUE(b.alive());
}

// One signal lets the running job finish and the worker exit with 0; a second stops the render,
// leaves no video and exits with 130.
TEST(Worker, SigtermFinishesTheRunningJobAndASecondGivesItBack) {
  struct Case {
    int signals;
    int status;
    bool video;
  } cases[] = {{1, 0, true}, {2, 130, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.signals) + " SIGTERM");
    TempFolder f;
    RedisServer redis(f.path());
    Worker w(redis, f, "w");
    const Submitted s = submit(redis, {write_job(f, "card", text_job("Ada", "card.mp4"))}, false);
    // The log line shows that a render has begun. A signal sent before it would test an idle
    // worker instead.
    ASSERT_TRUE(wait_for(20, [&] { return w.log().find(": rendering ") != std::string::npos; })) << w.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < c.signals; ++i) {
      w.signal(SIGTERM);
      // Two SIGTERMs sent at once could merge into a single pending one; the gap has each of them
      // delivered.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // A job added now is left for the other workers.
    submit(redis, {write_job(f, "later", text_job("Bob", "later.mp4"))}, false);
    EXPECT_EQ(w.wait(20), c.status) << w.log();
    EXPECT_EQ(recorder::check_recording(f.file("card.mp4")).complete, c.video);
    EXPECT_FALSE(fs::exists(f.file("later.mp4")));
    // Holds in both cases: a job given back is put in as a new entry and does not stay pending on
    // the worker that left.
    EXPECT_EQ(pending(redis), 0);
    const auto results = stream_entries(redis, kResults);
    // A job given back is neither done nor failed, so it leaves no result.
    EXPECT_EQ(results.size(), c.video ? 1u : 0u);
    // Given back: the job is in the stream again, unread, as is the later one.
    EXPECT_EQ(group_info(redis, "lag"), c.video ? 1 : 2);
    EXPECT_TRUE(wait_for(5, [&] { return hidden_files(f.path()).empty(); })) << ::testing::PrintToString(hidden_files(f.path()));
  }
}

TEST(Worker, ThePasswordComesFromTheEnvironmentOrAFileAndAWrongOneIsRefused) {
  TempFolder f;
  const std::string password = "s3cret-w0rd";
  RedisServer redis(f.path(), false, password);
  const std::string in_url = "redis://:" + password + "@127.0.0.1:" + std::to_string(redis.port());
  // The file ends in a newline, as an editor would leave it, which must not count as part of the
  // password.
  std::ofstream(f.file("password")) << password << "\n";
  std::ofstream(f.file("wrong")) << "guess\n";
  const std::string job = write_job(f, "card", text_job("Ada", "card.mp4"));
  using Env = std::vector<std::pair<std::string, std::string>>;
  // Standard output and error together, the test's own password variables unset.
  auto submit_with = [&](const Env& env, const std::string& url, const std::string& more, int* status) {
    // Blanked first so that a password in the environment of whoever runs the tests cannot let a
    // case through; the case's own values follow.
    Env all = {{"KESTRAVA_REDIS_PASSWORD", ""}, {"REDISCLI_AUTH", ""}};
    all.insert(all.end(), env.begin(), env.end());
    const CommandRun r =
        run_kestrava_words("submit --redis " + url + " " + more + " " + shell_quote(job), RunOptions().with(all).within(20));
    *status = r.status;
    return r.out + r.err;
  };

  struct Way {
    const char* what;
    Env env;
    std::string url, more;
    bool warned;  // the password is on the command line, for everyone to see
  } ways[] = {
      {"our variable", {{"KESTRAVA_REDIS_PASSWORD", password}}, redis.url(), "", false},
      {"redis-cli's variable", {{"REDISCLI_AUTH", password}}, redis.url(), "", false},
      {"a file", {}, redis.url(), "--redis-password-file " + shell_quote(f.file("password")), false},
      {"the URL", {}, in_url, "", true},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    int status = -1;
    const std::string out = submit_with(w.env, w.url, w.more, &status);
    EXPECT_EQ(status, 0) << out;
    // The tab and the job file are the end of the line submit prints for a job it queued.
    EXPECT_NE(out.find("\t" + job), std::string::npos) << out;
    EXPECT_EQ(out.find("visible to other users") != std::string::npos, w.warned) << out;
  }
  // One entry for each of the four ways above; refused submits must leave this number as it is.
  ASSERT_EQ(redis.command({"XLEN", kJobs}).integer, 4);

  // Each case goes through both submit and a worker, which must agree. Status 1 is for a server
  // that does not let them in, 2 for an option whose value cannot be used.
  struct Refused {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> more;
    int status;
    std::string says;
  } refused[] = {
      {"a wrong password", {{"KESTRAVA_REDIS_PASSWORD", "guess"}}, {}, 1, "refused the password"},
      {"a wrong password in a file", {}, {"--redis-password-file", f.file("wrong")}, 1, "refused the password"},
      {"no password", {}, {}, 1, "asks for a password"},
      {"a folder as the file", {}, {"--redis-password-file", f.path()}, 2, "--redis-password-file " + f.path()},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    std::string more;
    for (const std::string& m : r.more) more += shell_quote(m) + " ";
    int status = -1;
    const std::string out = submit_with(r.env, redis.url(), more, &status);
    EXPECT_EQ(status, r.status) << out;
    EXPECT_NE(out.find(r.says), std::string::npos) << out;
    std::vector<std::pair<std::string, std::string>> env_set = {{"KESTRAVA_REDIS_PASSWORD", ""}, {"REDISCLI_AUTH", ""}};
    env_set.insert(env_set.end(), r.env.begin(), r.env.end());
    Worker w(redis, f, "refused", r.more, env_set);
    EXPECT_EQ(w.wait(10), r.status) << w.log();
    EXPECT_NE(w.log().find(r.says), std::string::npos) << w.log();
  }
  EXPECT_EQ(redis.command({"XLEN", kJobs}).integer, 4) << "nothing added by a refused submit";

  // Workers let in by the variable and by the URL (with the warning) take the four jobs, all of
  // one output: one renders it, the others find it complete.
  Worker by_env(redis, f, "by-env", {}, {{"KESTRAVA_REDIS_PASSWORD", password}, {"REDISCLI_AUTH", ""}});
  Worker by_url(redis, f, "by-url", {}, {{"KESTRAVA_REDIS_PASSWORD", ""}, {"REDISCLI_AUTH", ""}}, in_url);
  // Four results for one output file: jobs are told apart by their id, so each submitted job is
  // reported even when its video already exists, unlike one id delivered twice.
  ASSERT_TRUE(wait_for(60, [&] { return stream_entries(redis, kResults).size() == 4; })) << by_env.log() << by_url.log();
  for (const StreamEntry& e : stream_entries(redis, kResults)) EXPECT_EQ(e["status"], "done") << e["error"];
  EXPECT_TRUE(recorder::check_recording(f.file("card.mp4")).complete);
  EXPECT_NE(by_url.log().find("visible to other users"), std::string::npos) << by_url.log();
  EXPECT_EQ(by_env.log().find("visible to other users"), std::string::npos) << by_env.log();
  EXPECT_TRUE(by_env.alive());
  EXPECT_TRUE(by_url.alive());
}

TEST(Worker, ARenderPastTheJobTimeoutIsStoppedAndCountsAsAFailedTry) {
  TempFolder f;
  RedisServer redis(f.path());
  // Zero, a fraction, a word and one second more than a day (86400 s): each must end the worker at
  // startup with status 2 and the option named in its log.
  struct Bad {
    const char* value;
  } bad[] = {{"0"}, {"1.5"}, {"forever"}, {"86401"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.value);
    Worker w(redis, f, "bad", {"--job-timeout", b.value});
    EXPECT_EQ(w.wait(10), 2) << w.log();
    EXPECT_NE(w.log().find("--job-timeout"), std::string::npos) << w.log();
  }

  // A render takes seconds; a second is not enough, three times over, and the job is set aside.
  Worker w(redis, f, "w", {"--job-timeout", "1"});
  // Returns once the job is given up, after three tries of about a second each.
  const Submitted s = submit(redis, {write_job(f, "card", text_job("Ada", "card.mp4"))}, true);
  EXPECT_EQ(s.status, 1) << w.log();
  ASSERT_EQ(s.results.size(), 1u) << w.log();
  EXPECT_EQ(s.results[0]["status"], "failed");
  EXPECT_EQ(s.results[0]["error"], "timed out after 1 s");
  EXPECT_EQ(s.results[0]["tries"], 3);
  const auto dead = stream_entries(redis, kDead);
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(dead[0]["reason"], "timed out after 1 s");
  EXPECT_FALSE(fs::exists(f.file("card.mp4")));
  EXPECT_EQ(pending(redis), 0);
  EXPECT_TRUE(wait_for(5, [&] { return hidden_files(f.path()).empty(); })) << ::testing::PrintToString(hidden_files(f.path()));
  // Only the render is stopped at the timeout; the worker lives on to take other jobs.
  EXPECT_TRUE(w.alive());
}

}  // namespace
}  // namespace kestrava::testing
