// 24 short videos (the sample text theme, 300 frames each, a name apiece) on four pinned cores:
// `kestrava batch` with its own choice of renders at a time and threads each, against 24 runs of
// `kestrava render` one after another (each with every core). Prints videos per minute of both and
// their ratio on one line (target: at least 1.3), and on another the slowest job of the batch
// against a render alone (target: at most 2 times). The two run in alternation, two rounds, each
// taken at its best: the machine may be shared.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kCores = 4, kJobs = 24, kRounds = 2;

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Pins this process (and what it starts) to its first `cores` CPUs; false when it has fewer.
bool pin(int cores) {
  cpu_set_t old, set;
  sched_getaffinity(0, sizeof old, &old);
  if (CPU_COUNT(&old) < cores) return false;
  CPU_ZERO(&set);
  for (int c = 0, added = 0; c < CPU_SETSIZE && added < cores; ++c)
    if (CPU_ISSET(c, &old)) {
      CPU_SET(c, &set);
      ++added;
    }
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

double timed(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "bench_batch: failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  if (!pin(kCores)) {
    std::printf("bench_batch: fewer than %d cores here; not measured\n", kCores);
    return 0;
  }
  const fs::path dir = fs::temp_directory_path() / ("kestrava-bench-batch-" + std::to_string(::getpid()));
  fs::create_directories(dir / "alone");
  fs::create_directories(dir / "batch");
  const std::string exe = KESTRAVA_EXE, theme = std::string(KESTRAVA_THEMES_DIR) + "/text.pkg";
  {
    std::ofstream jobs(dir / "jobs.jsonl");
    for (int i = 1; i <= kJobs; ++i) jobs << Json({{"theme", theme}, {"names", {"Guest " + std::to_string(i)}}}).dump() << "\n";
  }

  double sequential = 1e30, together = 1e30, median_alone = 0, slowest = 0;
  for (int round = 0; round < kRounds; ++round) {
    // One after another, as a script would: each render with every core.
    std::vector<double> alone;
    for (int i = 1; i <= kJobs; ++i) {
      const fs::path job = dir / "alone" / ("job-" + std::to_string(i) + ".json");
      std::ofstream(job) << Json({{"theme", theme}, {"names", {"Guest " + std::to_string(i)}}, {"output", "video.mp4"}}).dump();
      alone.push_back(timed(quote(exe) + " render " + quote(job.string()) + " -y --quiet > /dev/null"));
    }
    double total = 0;
    for (double s : alone) total += s;
    std::sort(alone.begin(), alone.end());
    if (total < sequential) sequential = total, median_alone = alone[alone.size() / 2];

    const double t = timed(quote(exe) + " batch " + quote((dir / "jobs.jsonl").string()) + " --out " + quote((dir / "batch").string()) +
                           " --force --report " + quote((dir / "report.json").string()) + " --quiet > /dev/null 2>&1");
    std::ifstream in(dir / "report.json");
    const Json report = Json::parse(in);
    if (report.value("done", 0) != kJobs) {
      std::fprintf(stderr, "bench_batch: the batch made %d of %d videos\n", report.value("done", 0), kJobs);
      return 1;
    }
    if (t < together) {
      together = t;
      slowest = 0;
      for (const Json& job : report["jobs"]) slowest = std::max(slowest, job.value("seconds", 0.0));
    }
  }

  const double batch_rate = kJobs * 60 / together, sequential_rate = kJobs * 60 / sequential;
  std::printf("batch, %d text videos on %d cores: %.1f videos/min; %d renders one after another: %.1f videos/min; ratio %.2f (target >= 1.3)\n",
              kJobs, kCores, batch_rate, kJobs, sequential_rate, batch_rate / sequential_rate);
  std::printf("batch, slowest job: %.1f s; a render alone (median): %.1f s; ratio %.2f (target <= 2)\n", slowest, median_alone,
              slowest / median_alone);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
