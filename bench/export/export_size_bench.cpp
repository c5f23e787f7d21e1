// The sample slideshow with twelve photos, its song and two names, exported by `kestrava render`
// at 720x1280 and at 1080x1920 on two pinned cores; in the same run and on the same cores, for each
// size, x264 alone (the ffmpeg command) encoding the export's own frames, decoded to YUV 4:2:0
// beforehand, with the recorder's settings for that size (profile, preset, bit rate and its cap,
// look-ahead, key-frame interval, threads), and the same AAC encoding of the same song: the limit
// of any export at that size. Both run in alternation, three rounds, each taken at its best. One
// line a size: the export's frame rate, the reference's, their ratio; then what the larger size
// costs against the smaller one.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/export/bench_process.h"
#include "common/video_size.h"
#include "engine/recorder/mp4_encoders.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrava::recorder;
using namespace kestrava::bench;
using kestrava::VideoSize;

constexpr int kCores = 2, kRounds = 3, kFps = 30, kKeyInterval = 3;
// Distinct frames the reference loops over: at 1080x1920 each is 3 MB of YUV on disk.
constexpr int kDistinctFrames = 60;

// The wall time of a run, or a negative one when it failed.
double timed(const std::vector<std::string>& argv, const std::string& err) {
  const Run r = run(argv, err);
  return r.ok ? r.seconds : -1;
}

std::string stream_value(const std::string& video, const char* stream, const char* entry) {
  std::string v = capture("ffprobe -v error -select_streams " + std::string(stream) + " -count_packets -show_entries stream=" +
                          entry + " -of csv=p=0 " + quote(video));
  while (!v.empty() && (v.back() == '\n' || v.back() == ',')) v.pop_back();
  return v;
}

struct Sized {
  VideoSize size;
  std::vector<std::string> render;  // the export's command
  std::vector<std::string> x264;    // the reference's command
  int frames = 0;
  double best_export = 1e9, best_reference = 1e9;
};

}  // namespace

int main() {
  const std::string exe = KESTRAVA_EXE, themes = KESTRAVA_THEMES_DIR, binary = KESTRAVA_BINARY_DIR;
  std::string pattern = (fs::temp_directory_path() / "kestrava-export-size-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path work = pattern;
  pin(kCores);
  const std::string song = binary + "/sample-songs/slideshow.mp3", err = (work / "run.err").string();

  // Twelve photos of phone size (12 megapixels), each different.
  std::vector<std::string> photos;
  for (int i = 0; i < 12; ++i) {
    const std::string p = (work / ("photo" + std::to_string(i) + ".jpg")).string();
    must("ffmpeg -v error -y -f lavfi -i testsrc2=s=4000x3000:r=1 -ss " + std::to_string(i * 3) + " -frames:v 1 -q:v 3 " + quote(p));
    photos.push_back(p);
  }

  std::vector<Sized> sizes(2);
  sizes[0].size = {720, 1280};
  sizes[1].size = {1080, 1920};
  for (Sized& s : sizes) {
    const std::string name = std::to_string(s.size.width) + "x" + std::to_string(s.size.height);
    const std::string out = (work / ("export-" + name + ".mp4")).string();
    s.render = {exe, "render", themes + "/slideshow.pkg"};
    s.render.insert(s.render.end(), photos.begin(), photos.end());
    for (const std::string& a : {std::string("--song"), song, std::string("--name"), std::string("Asha"), std::string("--name"),
                                 std::string("Ravi"), std::string("--size"), name, std::string("-y"), std::string("-o"), out,
                                 std::string("--threads"), std::to_string(kCores), std::string("--quiet")})
      s.render.push_back(a);
    // One export first for the frame count, the sound's format and the reference's input.
    if (timed(s.render, err) < 0) {
      std::fprintf(stderr, "bench_export_size: the %s export failed: %s\n", name.c_str(), read_file(err).c_str());
      return 1;
    }
    s.frames = std::atoi(stream_value(out, "v:0", "nb_read_packets").c_str());
    const std::string sample_rate = stream_value(out, "a:0", "sample_rate"), channels = stream_value(out, "a:0", "channels");
    if (s.frames <= 0 || sample_rate.empty() || channels.empty()) {
      std::fprintf(stderr, "bench_export_size: the %s export has no frames or no sound\n", name.c_str());
      return 1;
    }
    const int distinct = std::min(s.frames, kDistinctFrames);
    const std::string yuv = (work / ("frames-" + name + ".yuv")).string();
    must("ffmpeg -v error -y -i " + quote(out) + " -frames:v " + std::to_string(distinct) + " -f rawvideo -pix_fmt yuv420p " + quote(yuv));
    const int bit_rate = kestrava::video_bit_rate_for(s.size);
    const int level = h264_level_for(s.size.width, s.size.height, {kFps, 1}, bit_rate);
    const int peak = h264_max_rate_for(level, bit_rate);
    const std::string seconds = std::to_string(static_cast<double>(s.frames) / kFps);
    s.x264 = {"ffmpeg", "-y", "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", name, "-r", std::to_string(kFps),
              "-stream_loop", std::to_string((s.frames + distinct - 1) / distinct - 1), "-i", yuv, "-i", song,
              "-map", "0:v", "-map", "1:a", "-frames:v", std::to_string(s.frames), "-t", seconds,
              "-c:v", "libx264", "-preset", kX264Preset, "-profile:v", "main",
              "-level", std::to_string(level / 10) + "." + std::to_string(level % 10), "-b:v", std::to_string(bit_rate),
              "-maxrate", std::to_string(peak), "-bufsize", std::to_string(peak), "-g", std::to_string(kFps * kKeyInterval),
              "-rc-lookahead", std::to_string(kX264Lookahead), "-threads", std::to_string(kCores),
              "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
              "-c:a", "aac", "-ar", sample_rate, "-ac", channels, "-b:a", std::to_string(aac_bit_rate_for(std::atoi(channels.c_str()))),
              "-movflags", "+faststart", (work / ("x264-" + name + ".mp4")).string()};
  }

  for (int round = 0; round < kRounds; ++round)
    for (Sized& s : sizes) {
      const double e = timed(s.render, err);
      const double x = timed(s.x264, err);
      if (e < 0 || x < 0) {
        std::fprintf(stderr, "bench_export_size: %s failed: %s\n", e < 0 ? "the export" : "the reference", read_file(err).c_str());
        return 1;
      }
      s.best_export = std::min(s.best_export, e);
      s.best_reference = std::min(s.best_reference, x);
    }

  for (const Sized& s : sizes) {
    const double export_fps = s.frames / s.best_export, reference_fps = s.frames / s.best_reference;
    std::printf("export %dx%d (12 photos, song, names; %d frames, %d cores, whole command): %.1f fps; x264 alone on the "
                "same frames as YUV with the recorder's settings (%.2f Mbit/s), and AAC of the song: %.1f fps; ratio %.2f\n",
                s.size.width, s.size.height, s.frames, kCores, export_fps, kestrava::video_bit_rate_for(s.size) / 1e6,
                reference_fps, export_fps / reference_fps);
  }
  const Sized &small = sizes[0], &large = sizes[1];
  std::printf("1080x1920 against 720x1280 (2.25 times the pixels): the export takes %.2f times as long, x264 alone %.2f times\n",
              large.best_export / small.best_export * small.frames / large.frames,
              large.best_reference / small.best_reference * small.frames / large.frames);
  fs::remove_all(work);
  return 0;
}
