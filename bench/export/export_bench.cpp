// The sample slideshow with twelve photos, its song and two names, exported to MP4 by `kestrava
// render` on two pinned cores; in the same run, the ffmpeg command encoding the same number of
// 720x1280 frames alone with the recorder's settings (the limit of any export). Both run in
// alternation, three rounds, and each is taken at its best. Prints the frame rates and their ratio
// on one line (target: at least 0.8), the export's peak memory (target: at most 250 MB) and where
// its time goes per frame. With `melt` installed, a five-photo slideshow of the same photos by it.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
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

#include "engine/recorder/mp4_encoders.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kestrava::recorder;

constexpr int kCores = 2, kRounds = 3, kWidth = 720, kHeight = 1280, kFps = 30, kBitRate = 5'909'760, kKeyInterval = 3;

std::string quote(const std::string& s) {
  std::string out = "'";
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
    std::fprintf(stderr, "bench_export: failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Pins this process (and what it starts) to its first `cores` CPUs.
void pin(int cores) {
  cpu_set_t old, set;
  sched_getaffinity(0, sizeof old, &old);
  CPU_ZERO(&set);
  for (int c = 0, added = 0; c < CPU_SETSIZE && added < cores; ++c)
    if (CPU_ISSET(c, &old)) {
      CPU_SET(c, &set);
      ++added;
    }
  sched_setaffinity(0, sizeof set, &set);
}

struct Run {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = false;
};

// Runs argv with standard error to `err`; wall time and the child's peak resident memory.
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
  Run r;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) return r;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main() {
  const std::string exe = KESTRAVA_EXE, themes = KESTRAVA_THEMES_DIR, binary = KESTRAVA_BINARY_DIR;
  std::string pattern = (fs::temp_directory_path() / "kestrava-export-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path work = pattern;
  pin(kCores);

  // Twelve photos of phone size (12 megapixels), each different.
  std::vector<std::string> photos;
  for (int i = 0; i < 12; ++i) {
    const std::string p = (work / ("photo" + std::to_string(i) + ".jpg")).string();
    must("ffmpeg -v error -y -f lavfi -i testsrc2=s=4000x3000:r=1 -ss " + std::to_string(i * 3) +
         " -frames:v 1 -q:v 3 " + quote(p));
    photos.push_back(p);
  }
  const std::string out = (work / "export.mp4").string();
  std::vector<std::string> render = {exe, "render", themes + "/slideshow.pkg"};
  render.insert(render.end(), photos.begin(), photos.end());
  for (const char* a : {"--song"}) render.push_back(a);
  render.push_back(binary + "/sample-songs/slideshow.mp3");
  for (const std::string& a : {std::string("--name"), std::string("Asha"), std::string("--name"), std::string("Ravi"),
                               std::string("-o"), out, std::string("--threads"), std::to_string(kCores),
                               std::string("--quiet"), std::string("--timings")})
    render.push_back(a);

  // One export first for the frame count and the encoder's input: its own frames.
  const std::string err = (work / "render.err").string();
  if (!run(render, err).ok) {
    std::fprintf(stderr, "bench_export: the export failed: %s\n", read_file(err).c_str());
    return 1;
  }
  const int frames = std::atoi(capture("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                       "stream=nb_read_packets -of csv=p=0 " + quote(out)).c_str());
  const int distinct = std::min(frames, 60);
  const std::string raw = (work / "frames.rgba").string();
  must("ffmpeg -v error -y -i " + quote(out) + " -frames:v " + std::to_string(distinct) + " -f rawvideo -pix_fmt rgba " + quote(raw));
  const int level = h264_level_for(kWidth, kHeight, {kFps, 1}, kBitRate);
  const int peak = h264_max_rate_for(level, kBitRate);
  const std::string encoded = (work / "ffmpeg.mp4").string();
  const std::string ffmpeg =
      "ffmpeg -y -v error -f rawvideo -pix_fmt rgba -s 720x1280 -r 30 -stream_loop " +
      std::to_string((frames + distinct - 1) / distinct - 1) + " -i " + quote(raw) + " -frames:v " + std::to_string(frames) +
      " -an -vf scale=out_color_matrix=bt709:out_range=tv:flags=bilinear -pix_fmt yuv420p -c:v libx264 -preset " +
      kX264Preset + " -profile:v main -level " + std::to_string(level / 10) + "." + std::to_string(level % 10) +
      " -b:v " + std::to_string(kBitRate) + " -maxrate " + std::to_string(peak) + " -bufsize " + std::to_string(peak) +
      " -g " + std::to_string(kFps * kKeyInterval) + " -rc-lookahead " + std::to_string(kX264Lookahead) + " -threads " + std::to_string(kCores) +
      " -movflags +faststart " + quote(encoded);

  double best_export = 1e9, best_ffmpeg = 1e9, peak_mb = 0;
  std::string timings;
  for (int round = 0; round < kRounds; ++round) {
    Run e = run(render, err);
    if (!e.ok) {
      std::fprintf(stderr, "bench_export: the export failed: %s\n", read_file(err).c_str());
      return 1;
    }
    if (e.seconds < best_export) {
      best_export = e.seconds;
      timings = read_file(err);
    }
    peak_mb = std::max(peak_mb, e.peak_mb);
    const auto start = std::chrono::steady_clock::now();
    must(ffmpeg);
    best_ffmpeg = std::min(best_ffmpeg, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double export_fps = frames / best_export, ffmpeg_fps = frames / best_ffmpeg;
  std::printf("export (12 photos, song, names; %d frames, %d cores, whole command): %.1f fps; ffmpeg encoding the same "
              "frames alone: %.1f fps; ratio %.2f (target >= 0.8)\n",
              frames, kCores, export_fps, ffmpeg_fps, export_fps / ffmpeg_fps);
  std::printf("export peak memory: %.0f MB (target <= 250)\n", peak_mb);
  std::printf("%s", timings.c_str());

  if (!capture("command -v melt").empty()) {
    // The peer a desktop user would pick: five of the photos, 3 s each, to a 720x1280 H.264 MP4.
    std::string melt = "melt";
    for (int i = 0; i < 5; ++i) melt += " " + quote(photos[i]) + " out=89";
    melt += " -profile vertical_hd_30 -consumer avformat:" + quote((work / "melt.mp4").string()) +
            " vcodec=libx264 preset=veryfast b=" + std::to_string(kBitRate) + " threads=" + std::to_string(kCores) +
            " width=720 height=1280 > /dev/null 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const bool ok = std::system(melt.c_str()) == 0;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ok) std::printf("melt, 5 photos to 450 frames: %.1f fps\n", 450 / s);
    else std::printf("melt is installed but failed: %s\n", melt.c_str());
  } else {
    std::printf("melt is not installed: no peer timing\n");
  }
  fs::remove_all(work);
  return 0;
}
