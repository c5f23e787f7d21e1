// The soak run: a long preview session of `kestrava host` as an Android host drives it, with a theme
// load, a photo, a song and a text answer and a replay every cycle, watching the host process's
// resident memory and open files and, at the end, its standard error for sanitizer reports.
//
//   soak [--frames 30000] [--cycle 300] [--growth-mb 16] [--settle-cycles 5] [--rss-limit-mb 8000]
//        [--theme-loads every-cycle|once] [--exe build/asan/app/kestrava] [--themes DIR] [--photos DIR] [--songs DIR] [--scenes DIR]
//
// One line per cycle, then a summary; exits 1 when memory grew past the bound after the settling
// cycles, a file descriptor was left open, a sanitizer reported anything, or the host failed.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/host_driver.h"

namespace {

using kestrava::testing::HostDriver;
using kestrava::testing::HostReply;
using kestrava::testing::Json;
namespace fs = std::filesystem;

// Settings of one run. The defaults give 30000 / 300 = 100 cycles. Names of folders are taken as
// given and first used in run().
struct Options {
  long frames = 30000;
  int cycle = 300;
  double growth_mb = 16;
  int settle_cycles = 5;  // the allocator and the sanitizer's quarantine of freed memory fill up first
  double rss_limit_mb = 8000;  // a leak this large stops the run before it takes the machine
  bool load_every_cycle = true;  // false: one theme load, then answers only (tells the loads' share apart)
  std::string exe = HostDriver::default_executable();
  std::string themes = KESTRAVA_THEMES_DIR;
  std::string photos = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos";
  std::string songs = std::string(KESTRAVA_BINARY_DIR) + "/sample-songs";
  std::string scenes = std::string(KESTRAVA_SOURCE_DIR) + "/scenes";
};

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: soak [--frames N] [--cycle N] [--growth-mb MB] [--settle-cycles N] [--rss-limit-mb MB]\n"
               "            [--theme-loads every-cycle|once] [--exe KESTRAVA] [--themes DIR] [--photos DIR] [--songs DIR] [--scenes DIR]\n"
               "Runs N preview frames through `kestrava host --platform android`; every cycle of frames loads\n"
               "the next sample theme and answers photos, a song, a text record and a replay. Fails on memory\n"
               "growth past MB (default 16) from the first settled cycle (default 5, or the next of the last\n"
               "cycle's theme) to the last, a file descriptor left open, or a sanitizer report.\n"
               "--theme-loads once loads the card theme in the first cycle only (the answers' share of growth).\n");
}

// Reads pairs of name and value; only --help and -h stand alone, and they end the process at once.
// A repeated option keeps its last value, and problems are thrown for main() to report.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      std::exit(0);
    }
    if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
    std::string v = argv[++i];
    auto number = [&](double lo, double hi) {
      std::size_t used = 0;
      double d = std::stod(v, &used);
      // stod stops at the first character it cannot use, so "300x" gives used 3 against a size of
      // 4 and is refused. The negated range also refuses NaN, for which both comparisons are
      // false.
      if (used != v.size() || !(d >= lo && d <= hi))
        throw std::invalid_argument(a + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got " + v);
      return d;
    };
    // The casts drop a fraction. run() relies on the lower limits: a cycle of at least 50 leaves
    // each action at least 10 frames, and at least 1 settling cycle keeps the baseline index from
    // going below zero.
    if (a == "--frames") o.frames = static_cast<long>(number(1, 1e8));
    else if (a == "--cycle") o.cycle = static_cast<int>(number(50, 1e6));
    else if (a == "--growth-mb") o.growth_mb = number(0, 1e6);
    else if (a == "--settle-cycles") o.settle_cycles = static_cast<int>(number(1, 1e6));
    else if (a == "--rss-limit-mb") o.rss_limit_mb = number(1, 1e7);
    else if (a == "--theme-loads") {
      if (v != "every-cycle" && v != "once") throw std::invalid_argument("--theme-loads is every-cycle or once, got " + v);
      o.load_every_cycle = v == "every-cycle";
    } else if (a == "--exe") o.exe = v;
    else if (a == "--themes") o.themes = v;
    else if (a == "--photos") o.photos = v;
    else if (a == "--songs") o.songs = v;
    else if (a == "--scenes") o.scenes = v;
    else throw std::invalid_argument("unknown option " + a);
  }
  return o;
}

// The host process: the one child of this process (HostDriver forks it).
int host_pid() {
  // Takes the first numeric entry of /proc whose parent is this process, so the HostDriver must
  // exist already and no other child may be running.
  const std::string self = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');  // the command name may hold spaces and brackets
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    // After the last bracket come the state letter and the parent's id: "41 (a) b) S 7" leaves " S
    // 7", so ppid is 7.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && std::to_string(ppid) == self)
      return std::stoi(name);
  }
  throw std::runtime_error("the host process was not found among this process's children");
}

// Resident memory in MB. The kernel gives VmRSS in kB, so 204800 kB becomes 200.0; stod skips the
// leading blanks and stops at the unit.
double rss_mb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  throw std::runtime_error("no VmRSS for process " + std::to_string(pid));
}

// Open descriptors of the process and what each names.
std::map<int, std::string> open_fds(int pid) {
  std::map<int, std::string> out;
  const fs::path dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& e : fs::directory_iterator(dir)) {
    std::error_code ec;
    // A descriptor may close after it was listed; the error code keeps that from throwing, and "?"
    // stands for the target.
    fs::path target = fs::read_symlink(e.path(), ec);
    out[std::stoi(e.path().filename().string())] = ec ? "?" : target.string();
  }
  return out;
}

// Matches extensions with case and does not enter subfolders. The result is never empty, which
// lets run() take indexes modulo its size.
std::vector<std::string> files_in(const std::string& dir, const std::vector<std::string>& exts) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    const std::string name = e.path().filename().string();
    if (name.rfind("not-a-", 0) == 0) continue;  // the deliberately broken sample
    if (std::find(exts.begin(), exts.end(), e.path().extension().string()) != exts.end()) out.push_back(e.path().string());
  }
  // Directory order is unspecified; sorting gives each cycle the same files from run to run.
  std::sort(out.begin(), out.end());
  if (out.empty()) throw std::runtime_error("no sample files in " + dir + " (build the project first)");
  return out;
}

// The folder is the base name of the theme's package and song; the prefab is the name counted
// under the canvas.
struct Theme {
  const char* folder;
  const char* prefab;
};
// With --theme-loads once only the first entry is used. run() picks by cycle modulo 3, which must
// match the number of entries.
const Theme kThemes[] = {{"card", "CardTheme"}, {"slideshow", "SlideshowTheme"}, {"text", "TextTheme"}};

Json message(const char* object, const char* op, Json arg) {
  return {{"cmd", "message"}, {"object", object}, {"op", op}, {"arg", std::move(arg)}};
}
Json frames(int n) { return {{"cmd", "frames"}, {"count", n}}; }

// A refused command throws, which ends the whole run with exit status 2 instead of adding a fault.
HostReply must(HostDriver& host, Json command) {
  HostReply r = host.send(command);
  if (!r.ok()) throw std::runtime_error("the host refused " + command.dump() + ": " + r.error());
  return r;
}

// Counts direct children named after any of the themes, so a preview left from an earlier cycle
// shows up beside the current one.
int previews_under_canvas(HostDriver& host) {
  Json tree = must(host, {{"cmd", "tree"}, {"object", "Canvas"}}).reply["tree"];
  int n = 0;
  for (const Json& child : tree["children"])
    for (const Theme& t : kThemes) n += child["name"] == t.prefab;
  return n;
}

// Lines that a sanitizer writes when it finds something.
std::vector<std::string> sanitizer_lines(const std::string& err) {
  // One mark is enough for a line to be reported, and the break below lists a line with several
  // marks once.
  static const char* marks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                "WARNING: AddressSanitizer", "SUMMARY: "};
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    std::string line = err.substr(start, end - start);
    for (const char* m : marks)
      if (line.find(m) != std::string::npos) {
        out.push_back(line);
        break;
      }
    start = end + 1;
  }
  return out;
}

// Brings the host to the Preview scene, runs the cycles, then judges the figures: 0 without
// faults, 1 with them. A step that cannot be carried out throws, and the checks at the end are
// then skipped.
int run(const Options& o) {
  const std::vector<std::string> photos = files_in(o.photos, {".jpg", ".png", ".webp"});
  std::vector<std::string> songs = files_in(o.songs, {".mp3", ".m4a", ".ogg", ".wav", ".flac"});
  // Frames beyond the last full cycle are not run: 1000 frames in cycles of 300 make 3 cycles. At
  // least one always runs, so rss is never empty.
  const int cycles = static_cast<int>(std::max<long>(1, o.frames / o.cycle));
  const int step = o.cycle / 5;  // frames after each of the five actions of a cycle
  // The last part takes the remainder, so the five add up to the cycle: 303 gives four steps of 60
  // and then 63.
  const int last_step = o.cycle - 4 * step;

  HostDriver host({"--platform", "android", "--scenes", o.scenes, "--now", "2022-03-05T14:07:09.042"}, o.exe);
  host.set_timeout(std::chrono::minutes(5));
  const int pid = host_pid();
  must(host, frames(1));
  must(host, message("SplashScreen", "LoadPreviewAndroidScreen", nullptr));
  must(host, {{"cmd", "run_until"}, {"scene", "Preview"}, {"max_frames", 300}});
  must(host, frames(1));
  // Taken once the Preview scene is up, so what the host opened to get there belongs to the
  // starting state.
  const std::map<int, std::string> fds_start = open_fds(pid);
  std::printf("soak: %d cycles of %d frames, host pid %d, %zu fds at start, RSS %.1f MB\n", cycles, o.cycle, pid,
              fds_start.size(), rss_mb(pid));
  std::fflush(stdout);

  std::vector<double> rss;  // after each cycle
  // Spans all cycles, so a repeated message is printed once. The count per cycle is only shown and
  // adds no fault.
  std::set<std::string> seen_errors;
  int faults = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int c = 0; c < cycles; ++c) {
    const Theme& t = kThemes[o.load_every_cycle ? c % 3 : 0];
    const std::string song = songs[static_cast<std::size_t>(c) % songs.size()];
    std::string paths;
    // Three neighbouring photos, moving on by one each cycle and wrapping round: with 5 photos, c
    // = 3 takes indexes 3, 4 and 0.
    for (int i = 0; i < 3; ++i) {
      if (i) paths += "?";
      paths += photos[static_cast<std::size_t>(c + i) % photos.size()];
    }
    const Json record = {{"Bdate", std::to_string(1 + c % 28)}, {"Bmonth", "May"}, {"data", {"Zoe", "Yuki " + std::to_string(c)}}};
    const std::string theme_song = o.songs + "/" + t.folder + ".mp3";  // the theme's own song, as the store sends it
    const Json description = {{"bundlePath", o.themes + "/" + t.folder + ".pkg"}, {"prefabName", t.prefab},
                              {"imagesPath", ""}, {"musicPath", fs::exists(theme_song) ? theme_song : song}};
    int errors = 0;
    auto count = [&](const HostReply& r) {
      for (const std::string& l : r.logs())
        if (l.rfind("LOG IS :-", 0) == 0) {
          ++errors;
          if (seen_errors.insert(l).second) std::printf("soak: first seen in cycle %d: %s\n", c + 1, l.c_str());
        }
    };
    if (o.load_every_cycle || c == 0) count(must(host, message("ThemeController", "LoadDownloadTheme", description.dump())));
    count(must(host, frames(step)));
    count(must(host, message("ThemePrepare", "GetSelectedImgPath", paths)));
    count(must(host, frames(step)));
    count(must(host, message("ThemePrepare", "GetSelectedMusicPath", song)));
    count(must(host, frames(step)));
    count(must(host, message("ThemePrepare", "EditText", record.dump())));
    count(must(host, frames(step)));
    count(must(host, {{"cmd", "call"}, {"object", "MainMenu"}, {"component", "MainMenu"}, {"op", "OnReplayClick"}}));
    count(must(host, frames(last_step)));
    const int previews = previews_under_canvas(host);
    const double now = rss_mb(pid);
    const double delta = rss.empty() ? 0 : now - rss.back();
    rss.push_back(now);
    const std::size_t fds = open_fds(pid).size();
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("cycle %3d  %-9s RSS %8.1f MB  %+7.1f MB  fds %3zu  previews %d  sink lines %d  %.0f s\n", c + 1,
                t.folder, now, delta, fds, previews, errors, secs);
    std::fflush(stdout);
    // None means the theme's preview is not there; more than one means an older preview stayed.
    // The run goes on, but will fail.
    if (previews != 1) {
      std::printf("soak: cycle %d left %d previews under the canvas (1 expected)\n", c + 1, previews);
      ++faults;
    }
    // Leaving the loop still reaches the checks and the summary, with the cycles measured so far.
    if (now > o.rss_limit_mb) {
      std::printf("soak: RSS %.1f MB is past the limit of %.0f MB; stopping\n", now, o.rss_limit_mb);
      ++faults;
      break;
    }
  }
  // Must come before the host is closed, because an exited process has no descriptors to list.
  const std::map<int, std::string> fds_end = open_fds(pid);
  const int status = host.close_and_wait(std::chrono::minutes(3));
  // Read after the exit, since LeakSanitizer normally reports when the process ends.
  const std::vector<std::string> reports = sanitizer_lines(host.stderr_text());

  // The themes take turns and differ in size: the growth compares the last cycle with the first
  // settled cycle of the same theme.
  const std::size_t themes = o.load_every_cycle ? std::size(kThemes) : 1;
  // With 100 cycles, 5 to settle and 3 themes the index starts at 4. The distances to the last
  // index, 99, are 95, 94 and then 93, the first multiple of 3, so the base is index 6 (cycle 7),
  // the same theme as index 99.
  std::size_t base_index = static_cast<std::size_t>(std::min<int>(o.settle_cycles, static_cast<int>(rss.size()))) - 1;
  while (base_index + 1 < rss.size() && (rss.size() - 1 - base_index) % themes != 0) ++base_index;
  const double base = rss[base_index], end = rss.back();
  const double growth = end - base;
  const double later_cycles = static_cast<double>(rss.size() - 1 - base_index);
  const double per_cycle = later_cycles > 0 ? growth / later_cycles : 0;
  std::printf("soak: %zu cycles, RSS after cycle %zu %.1f MB, at the end %.1f MB: growth %+.1f MB (%+.2f MB a cycle, bound %.0f MB); "
              "fds at start %zu, at the end %zu; sanitizer report lines %zu; host exit status %d; %.0f s\n",
              rss.size(), base_index + 1, base, end, growth, per_cycle, o.growth_mb, fds_start.size(), fds_end.size(),
              reports.size(), status, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  // Compares number and target, so a number reused for another file also counts. Descriptors
  // closed since the start are not faults.
  for (const auto& [fd, target] : fds_end)
    if (!fds_start.count(fd) || fds_start.at(fd) != target) {
      std::printf("soak: fd %d left open: %s\n", fd, target.c_str());
      ++faults;
    }
  for (const std::string& l : reports) std::printf("soak: sanitizer: %s\n", l.c_str());
  if (!reports.empty()) {
    std::string err = host.stderr_text();
    std::printf("soak: the host's standard error (first 6000 characters):\n%s\n", err.substr(0, 6000).c_str());
  }
  // Each of the three checks adds at most one fault, and growth equal to the bound still passes.
  faults += static_cast<int>(!reports.empty()) + static_cast<int>(status != 0) + static_cast<int>(growth > o.growth_mb);
  std::printf("soak: %s\n", faults ? "FAILED" : "passed");
  return faults ? 1 : 0;
}

}  // namespace

// Status 2 marks a run that could not be carried out, such as a bad option or a refused command; 1
// means faults were found.
int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 2;
  }
}
