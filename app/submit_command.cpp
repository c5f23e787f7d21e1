// `kestrava submit`: adds job files to the render queue that `kestrava worker`s take them from
// and, with --wait, prints each job's result as it comes.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "app/cli.h"
#include "app/command.h"
#include "app/job_file.h"
#include "app/queue_job.h"
#include "app/queue_names.h"
#include "app/redis_link.h"
#include "app/queue_options.h"
#include "app/redis_password.h"
#include "app/render_inputs.h"
#include "engine/files/regular_file.h"
#include "platform/json.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;

const char* const kSubmitUsage =
    "usage: kestrava submit --redis URL JOB.json... [--redis-password-file FILE] [--stream NAME] [--wait]\n"
    "\n"
    "Adds each job file (docs/job.schema.json) to the render queue, for `kestrava worker`s to render\n"
    "(docs/scaling.md). The jobs are checked first; one bad job and none is added. Paths are made\n"
    "absolute, so the files must be where the workers see them too (a shared folder); a job\n"
    "without an output gets JOB.mp4 beside its job file. Prints one line per job: its id, a tab,\n"
    "the job file.\n"
    "\n"
    "  --redis URL    the queue: redis://[USER:@]HOST[:PORT][/DB]\n"
    "  --redis-password-file FILE\n"
    "                 the Redis password: the first line of FILE; without it the password is\n"
    "                 KESTRAVA_REDIS_PASSWORD or else REDISCLI_AUTH. One in the URL\n"
    "                 (redis://[USER]:PASSWORD@HOST) still works, but every user sees it (ps)\n"
    "  --stream NAME  the job stream (default: kestrava:jobs)\n"
    "  --wait         then waits for the jobs' results and prints each as a JSON line (id, status,\n"
    "                 output, frames, seconds, peakMemoryBytes, warnings, or error)\n"
    "\n"
    "Exit status: 0 added (with --wait: every job done), 1 a job failed or Redis refused (a job or\n"
    "the password), 2 a bad command line or job, 130 interrupted.\n"
    "\n"
    "example:\n"
    "  kestrava submit --redis redis://queue.internal:6379 cards/*.json --wait";

std::atomic<bool> g_interrupted = false;

struct SubmitWords {
  std::vector<std::string> positional;
  QueueWords queue;
  bool wait = false;
};

std::unique_ptr<CLI::App> submit_parser(SubmitWords& w) {
  auto app = cli::new_parser("submit", &w.positional);
  add_queue_options(*app, w.queue);
  app->add_flag("--wait", w.wait);
  return app;
}
std::unique_ptr<CLI::App> submit_parser_for_listing() {
  static SubmitWords unused;
  return submit_parser(unused);
}
const bool submit_parser_registered = cli::register_parser("submit", submit_parser_for_listing);

struct Prepared {
  std::string file, id, text;
};

// The job with its paths taken from its own folder, as a worker anywhere reads it.
Prepared prepare(const std::string& path) {
  read_job_file(path);  // the job file's own checks, with their messages
  const auto text = files::read_text_file(path, kMaxQueueJobBytes);
  if (!text) throw RenderInputError("job " + path + ": cannot be read");
  Json job = parse_json(*text.value);
  const fs::path folder = fs::absolute(fs::path(path)).parent_path();
  auto absolute = [&](Json& v) {
    if (v.is_string() && !fs::path(v.get<std::string>()).is_absolute()) v = (folder / v.get<std::string>()).lexically_normal().string();
  };
  for (const char* key : {"theme", "song", "output"})
    if (job.contains(key)) absolute(job[key]);
  if (job.contains("photos"))
    for (Json& p : job["photos"]) absolute(p);
  if (!job.contains("output")) job["output"] = (folder / (fs::path(path).stem().string() + ".mp4")).string();

  std::string stem = fs::path(path).stem().string().substr(0, 100);
  for (char& c : stem)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) c = '_';
  std::random_device rd;
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
  Prepared p{path, (stem.empty() || stem == "." || stem == ".." ? std::string("job") : stem) + "-" + suffix, job.dump()};
  if (p.text.size() > kMaxQueueJobBytes) throw RenderInputError("job " + path + ": is larger than a megabyte with its paths made whole");
  return p;
}

std::string result_line(const RedisReply& fields) {
  Json out = Json::object();
  for (std::size_t i = 0; i + 1 < fields.items.size(); i += 2) {
    const std::string& key = fields.items[i].text;
    const std::string& value = fields.items[i + 1].text;
    if (key == "frames" || key == "peakMemoryBytes" || key == "tries") {
      try {
        out[key] = std::stoll(value);
      } catch (const std::exception&) {
        out[key] = value;
      }
    } else if (key == "seconds") {
      try {
        out[key] = std::stod(value);
      } catch (const std::exception&) {
        out[key] = value;
      }
    } else if (key == "warnings") {
      try {
        out[key] = parse_json(value, 4);
      } catch (const std::exception&) {
        out[key] = value;
      }
    } else {
      out[key] = value;
    }
  }
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int run_submit(const std::vector<std::string>& args) {
  SubmitWords w;
  auto app = submit_parser(w);
  QueueChoice queue;
  std::vector<Prepared> jobs;
  try {
    cli::parse(*app, args);
    queue = read_queue_options(*app, w.queue);
    if (w.positional.empty()) throw cli::UsageError("name the job files (JOB.json ...)");
    if (w.positional.size() > 10000) throw cli::UsageError("more than 10000 jobs at once");
    for (const std::string& path : w.positional) {
      if (!is_job_file_name(path)) throw cli::UsageError(path + ": a job file is named .json");
      jobs.push_back(prepare(path));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrava submit: %s\n", e.what());
    return cli::kBadUsage;
  }
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_interrupted = true; };
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  auto stop = [] { return g_interrupted.load(); };

  const QueueNames names = queue_names(queue.stream);
  if (queue.password_warning) std::fprintf(stderr, "kestrava submit: %s\n", queue.password_warning->c_str());
  RedisLink link(queue.address, std::chrono::seconds(5));
  if (const auto refusal = redis_login_refusal(link)) {
    std::fprintf(stderr, "kestrava submit: %s\n", refusal->c_str());
    return cli::kFailed;
  }
  auto call = [&](const std::vector<std::string>& command, std::chrono::milliseconds extra = {}) {
    auto r = link.try_call(command, extra);
    if (!r) {
      std::fprintf(stderr, "kestrava submit: %s; trying again\n", link.last_problem().c_str());
      r = link.call(command, stop, extra);
    }
    if (r && r->is_error()) {
      std::fprintf(stderr, "kestrava submit: Redis refused %s: %s\n", command[0].c_str(), r->text.c_str());
      return std::optional<RedisReply>();
    }
    return r;
  };
  // Results from here on are ours to look at.
  std::string seen = "0-0";
  if (w.wait) {
    const auto last = call({"XREVRANGE", names.results, "+", "-", "COUNT", "1"});
    if (!last) return g_interrupted ? cli::kInterrupted : cli::kFailed;
    if (last->at(0).at(0).kind == RedisReply::Kind::text) seen = last->at(0).at(0).text;
  }
  std::set<std::string> waiting;
  for (const Prepared& p : jobs) {
    std::vector<std::string> command = {"XADD", names.jobs, "*"};
    const auto fields = queue_job_fields(p.id, p.text);
    command.insert(command.end(), fields.begin(), fields.end());
    if (!call(command)) return g_interrupted ? cli::kInterrupted : cli::kFailed;
    std::printf("%s\t%s\n", p.id.c_str(), p.file.c_str());
    waiting.insert(p.id);
  }
  std::fflush(stdout);
  if (!w.wait) return cli::kDone;

  bool any_failed = false;
  while (!waiting.empty() && !g_interrupted) {
    const auto r = call({"XREAD", "COUNT", "100", "BLOCK", "1000", "STREAMS", names.results, seen}, std::chrono::seconds(1));
    if (!r) break;
    for (const RedisReply& entry : r->at(0).at(1).items) {
      seen = entry.at(0).text;
      const RedisReply& fields = entry.at(1);
      std::string id, status;
      for (std::size_t i = 0; i + 1 < fields.items.size(); i += 2) {
        if (fields.items[i].text == "id") id = fields.items[i + 1].text;
        if (fields.items[i].text == "status") status = fields.items[i + 1].text;
      }
      if (!waiting.erase(id)) continue;
      any_failed |= status != "done";
      std::printf("%s\n", result_line(fields).c_str());
      std::fflush(stdout);
    }
  }
  if (g_interrupted) return cli::kInterrupted;
  return any_failed || !waiting.empty() ? cli::kFailed : cli::kDone;
}

}  // namespace

KESTRAVA_COMMAND(submit, "submit", "add job files to the render queue of kestrava workers", kSubmitUsage, run_submit);

}  // namespace kestrava::app
