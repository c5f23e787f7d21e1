// The sample slideshow with 5, 12 and 50 photos of 12 megapixels, its song and two names, exported
// to MP4 by `kestrava render` on two pinned cores; in the same run, the limit of any export: x264
// and AAC alone (bench_encoder_alone) encoding that export's own frames, decoded to yuv420p
// beforehand, and its song, decoded beforehand, with the recorder's own encoder settings. Each side
// runs twice in alternation and is taken at its best (the machine may be busy). Prints per export
// the frame rates and their ratio on one line, its peak memory and where its time goes per frame;
// then the memory growth with the number of photos, and the older ffmpeg-command reference.
// Pin it: `taskset -c A,B bench_export`.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/export/bench_process.h"
#include "engine/recorder/mp4_encoders.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava::recorder;
using namespace kestrava::bench;

constexpr int kCores = 2, kRounds = 2, kWidth = 720, kHeight = 1280, kFps = 30, kBitRate = 5'909'760, kKeyInterval = 3;

struct Export {
  int photos = 0;
  int frames = 0;
  double export_fps = 0, alone_fps = 0, peak_mb = 0;
  std::string timings;
};

// One export of `count` photos against x264 and AAC alone on the same export's frames and song.
Export measure(const fs::path& work, const std::vector<std::string>& all_photos, int count) {
  const std::string exe = KESTRAVA_EXE, themes = KESTRAVA_THEMES_DIR, binary = KESTRAVA_BINARY_DIR;
  const std::string song = binary + "/sample-songs/slideshow.mp3";
  const std::string out = (work / "export.mp4").string(), err = (work / "render.err").string();
  std::vector<std::string> render = {exe, "render", themes + "/slideshow.pkg"};
  render.insert(render.end(), all_photos.begin(), all_photos.begin() + count);
  for (const std::string& a : {std::string("--song"), song, std::string("--name"), std::string("Asha"),
                               std::string("--name"), std::string("Ravi"), std::string("-y"), std::string("-o"), out,
                               std::string("--threads"), std::to_string(kCores), std::string("--quiet"),
                               std::string("--timings")})
    render.push_back(a);

  // One export first for the reference's input: its own frames, decoded, and the song it carries.
  if (!run(render, err).ok) {
    std::fprintf(stderr, "bench_export: the export failed: %s\n", read_file(err).c_str());
    std::exit(1);
  }
  Export e;
  e.photos = count;
  e.frames = std::atoi(capture("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                               "stream=nb_read_packets -of csv=p=0 " + quote(out)).c_str());
  const std::string audio = capture("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels "
                                    "-of csv=p=0 " + quote(out));
  int sample_rate = 0, channels = 0;
  if (e.frames <= 0 || std::sscanf(audio.c_str(), "%d,%d", &sample_rate, &channels) != 2) {
    std::fprintf(stderr, "bench_export: cannot read the export's tracks\n");
    std::exit(1);
  }
  const std::string yuv = (work / "frames.yuv").string(), pcm = (work / "song.f32").string();
  must("ffmpeg -v error -y -i " + quote(out) + " -f rawvideo -pix_fmt yuv420p " + quote(yuv));
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.6f", e.frames / static_cast<double>(kFps));
  must("ffmpeg -v error -y -i " + quote(song) + " -t " + seconds + " -f f32le -ar " + std::to_string(sample_rate) +
       " -ac " + std::to_string(channels) + " " + quote(pcm));
  const std::vector<std::string> alone = {ENCODER_ALONE_EXE, yuv, std::to_string(e.frames), pcm,
                                          std::to_string(sample_rate), std::to_string(channels),
                                          std::to_string(kCores), (work / "alone.mp4").string()};
  const std::string alone_err = (work / "alone.err").string();

  double best_export = 1e9, best_alone = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const Run x = run(render, err);
    if (!x.ok) {
      std::fprintf(stderr, "bench_export: the export failed: %s\n", read_file(err).c_str());
      std::exit(1);
    }
    if (x.seconds < best_export) {
      best_export = x.seconds;
      e.timings = read_file(err);
    }
    e.peak_mb = std::max(e.peak_mb, x.peak_mb);
    const Run a = run(alone, alone_err);
    if (!a.ok) {
      std::fprintf(stderr, "bench_export: the encoder alone failed: %s\n", read_file(alone_err).c_str());
      std::exit(1);
    }
    best_alone = std::min(best_alone, a.seconds);
  }
  e.export_fps = e.frames / best_export;
  e.alone_fps = e.frames / best_alone;
  std::printf("export, %d photos of 12 MP (%d frames, %d cores, whole command): %.1f fps; x264 and AAC alone on its "
              "frames (yuv420p beforehand) and song with the recorder's settings: %.1f fps; ratio %.2f (target >= 0.9)\n",
              count, e.frames, kCores, e.export_fps, e.alone_fps, e.export_fps / e.alone_fps);
  std::printf("  peak memory %.0f MB; %s", e.peak_mb, e.timings.c_str());
  std::fflush(stdout);
  fs::remove(yuv);
  fs::remove(pcm);
  return e;
}

}  // namespace

int main() {
  std::string pattern = (fs::temp_directory_path() / "kestrava-export-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path work = pattern;
  pin(kCores);

  // Fifty photos of phone size (12 megapixels), each different.
  must("ffmpeg -v error -y -f lavfi -i testsrc2=s=4000x3000:r=1 -frames:v 50 -q:v 3 " +
       quote((work / "photo%02d.jpg").string()));
  std::vector<std::string> photos;
  for (int i = 1; i <= 50; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%02d.jpg", i);
    photos.push_back((work / name).string());
  }

  std::vector<Export> exports;
  for (const int count : {5, 12, 50}) exports.push_back(measure(work, photos, count));
  const Export& twelve = exports[1];
  const Export& fifty = exports[2];
  std::printf("peak memory: %.0f MB with 12 photos (target <= 200), %.0f MB with 50 (target <= 250); growth %.2f MB a "
              "photo beyond 12 (target <= 1)\n",
              twelve.peak_mb, fifty.peak_mb, (fifty.peak_mb - twelve.peak_mb) / 38.0);
  // The export prints it with --timings; -1 when it did not.
  double first_frame = -1;
  if (const auto at = twelve.timings.find("first encoded frame "); at != std::string::npos)
    first_frame = std::atof(twelve.timings.c_str() + at + std::strlen("first encoded frame "));
  std::printf("first encoded frame with 12 photos of 12 MP: %.3f s after the command started (target <= 0.5)\n", first_frame);

  // The older, looser reference: the ffmpeg command from RGBA, its swscale conversion included.
  {
    const std::string exe = KESTRAVA_EXE, themes = KESTRAVA_THEMES_DIR, binary = KESTRAVA_BINARY_DIR;
    const std::string out = (work / "export.mp4").string();
    std::vector<std::string> render = {exe, "render", themes + "/slideshow.pkg"};
    render.insert(render.end(), photos.begin(), photos.begin() + 12);
    for (const std::string& a : {std::string("--song"), binary + "/sample-songs/slideshow.mp3", std::string("--name"),
                                 std::string("Asha"), std::string("--name"), std::string("Ravi"), std::string("-y"), std::string("-o"), out,
                                 std::string("--threads"), std::to_string(kCores), std::string("--quiet")})
      render.push_back(a);
    const int frames = twelve.frames, distinct = std::min(frames, 60);
    const std::string raw = (work / "frames.rgba").string();
    if (!run(render, (work / "render.err").string()).ok) return 1;
    must("ffmpeg -v error -y -i " + quote(out) + " -frames:v " + std::to_string(distinct) + " -f rawvideo -pix_fmt rgba " + quote(raw));
    const int level = h264_level_for(kWidth, kHeight, {kFps, 1}, kBitRate);
    const int peak = h264_max_rate_for(level, kBitRate);
    const std::string ffmpeg =
        "ffmpeg -y -v error -f rawvideo -pix_fmt rgba -s 720x1280 -r 30 -stream_loop " +
        std::to_string((frames + distinct - 1) / distinct - 1) + " -i " + quote(raw) + " -frames:v " + std::to_string(frames) +
        " -an -vf scale=out_color_matrix=bt709:out_range=tv:flags=bilinear -pix_fmt yuv420p -c:v libx264 -preset " +
        kX264Preset + " -profile:v main -level " + std::to_string(level / 10) + "." + std::to_string(level % 10) +
        " -b:v " + std::to_string(kBitRate) + " -maxrate " + std::to_string(peak) + " -bufsize " + std::to_string(peak) +
        " -g " + std::to_string(kFps * kKeyInterval) + " -rc-lookahead " + std::to_string(kX264Lookahead) +
        " -threads " + std::to_string(kCores) + " -movflags +faststart " + quote((work / "ffmpeg.mp4").string());
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      must(ffmpeg);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("the ffmpeg command from RGBA (swscale's conversion included, no audio; a looser limit): %.1f fps; "
                "the 12-photo export against it: ratio %.2f\n",
                frames / best, twelve.export_fps / (frames / best));
  }
  fs::remove_all(work);
  return 0;
}
