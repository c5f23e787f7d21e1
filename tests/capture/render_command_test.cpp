// `kestrava render` as a desktop user runs it, its videos looked at with ffprobe and ffmpeg: the
// format, the length up to the theme's ending, the user's photos and song in it, bad input, and
// kills at any moment.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>
#include <tuple>

#include "tests/archive/refused_packages.h"
#include "tests/recorder/media_probe.h"
#include "tests/support/run_kestrava.h"
#include "tests/support/short_theme.h"

namespace kestrava::testing {
namespace {

namespace fs = std::filesystem;
using recorder::testing::TempFolder;
using recorder::testing::run_command;
using recorder::testing::shell_quote;
using Json = nlohmann::json;

// Must be an absolute path, as must kThemes: render() changes to `cwd` before it starts the
// command, and a relative path would then point elsewhere.
const std::string kExe = KESTRAVA_EXE;
const std::string kThemes = KESTRAVA_THEMES_DIR;
const std::string kPhotos = std::string(KESTRAVA_BINARY_DIR) + "/sample-photos/";

// Runs `kestrava render ARGS` in `cwd`, after the shell commands `setup` (limits); standard error is
// not a terminal.
CommandRun render(std::vector<std::string> args, const std::string& cwd = ".", const std::string& setup = "") {
  args.insert(args.begin(), "render");
  return run_kestrava(args, RunOptions().in(cwd).after(setup));
}

// The theme's ending: the time of the stopCaptur event in its timeline clip.
double stop_event_time(const std::string& theme) {
  // Read from the theme's source folder, not from the package, so the expected length follows the
  // theme when its timeline is edited.
  std::ifstream in(std::string(KESTRAVA_SOURCE_DIR) + "/themes/" + theme + "/animation/Timeline.anim.json");
  Json clip = Json::parse(in);
  for (const Json& e : clip["events"])
    if (e["operation"] == "stopCaptur") return e["time"].get<double>();
  // A theme without the event stops the test with a clear message instead of comparing against a
  // made-up length.
  throw std::runtime_error("no stopCaptur event in the " + theme + " theme");
}

// One flat colour makes the photo countable in a decoded frame. The colour source has no end of
// its own, so -frames:v 1 is what makes ffmpeg stop.
std::string solid_photo(const TempFolder& f, const std::string& name, const std::string& colour) {
  const std::string path = f.file(name);
  run_command("ffmpeg -v error -y -f lavfi -i color=c=" + colour + ":s=400x400 -frames:v 1 " + shell_quote(path));
  return path;
}

// Mono float samples of the video's audio track at 8 kHz.
std::vector<float> audio_samples(const std::string& video) { return recorder::testing::decoded_mono_audio(video, 8000); }

// Rising zero crossings of 8 kHz samples [from, to) s, per second: a tone's frequency.
double tone_hz(const std::vector<float>& s, double from, double to) {
  int rising = 0;
  const auto a = static_cast<std::size_t>(from * 8000), b = std::min(s.size(), static_cast<std::size_t>(to * 8000));
  for (std::size_t i = std::max<std::size_t>(a, 1); i < b; ++i) rising += s[i - 1] < 0 && s[i] >= 0;
  return rising / (to - from);
}
double level(const std::vector<float>& s, double from, double to) {
  return recorder::testing::rms_between(s, static_cast<std::size_t>(from * 8000), static_cast<std::size_t>(to * 8000));
}

// What every video shows: as many frames as the last progress line counted (when there is one),
// the theme's `seconds` of them, and a sound that ends with the last frame.
void expect_whole_video(const CommandRun& r, const std::string& video, double seconds) {
  Json p = recorder::testing::probe(video);
  const Json* v = recorder::testing::stream_of_type(p, "video");
  const Json* a = recorder::testing::stream_of_type(p, "audio");
  ASSERT_TRUE(v && a) << video;
  const std::string frames = (*v)["nb_read_frames"];
  EXPECT_EQ(frames, std::to_string(std::lround(seconds * 30))) << video;
  if (!r.err.empty()) {
    static const std::regex line(R"(recording: (\d+)%, (\d+)/(\d+) frames)");
    std::smatch last;
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), line); it != std::sregex_iterator(); ++it) last = *it;
    ASSERT_FALSE(last.empty()) << r.err;
    EXPECT_EQ(last[1].str(), "100") << r.err;
    EXPECT_EQ(last[2].str(), frames) << r.err;
    EXPECT_EQ(last[3].str(), frames) << r.err;
  }
  EXPECT_NEAR(std::stod((*a)["duration"].get<std::string>()), std::stod((*v)["duration"].get<std::string>()), 1.0 / 30)
      << video;
}

// Pixels of an RGB frame within `tol` of the colour.
int pixels_near(const std::vector<std::uint8_t>& rgb, int r, int g, int b, int tol = 40) {
  // Each comparison adds 0 or 1. The bytes are widened to int before the subtraction, so a
  // difference may be negative, and all three channels have to be closer than `tol`.
  int n = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    n += std::abs(rgb[i] - r) < tol && std::abs(rgb[i + 1] - g) < tol && std::abs(rgb[i + 2] - b) < tol;
  return n;
}

// Decodes the whole file and throws the result away. With -v error whatever is printed is an
// error, and 2>&1 brings it into the string, so damage that ffmpeg reports but still exits with 0
// for also counts. The length check catches a file that is cut short yet decodes.
bool plays_to_the_end(const std::string& video, double seconds) {
  int code = 0;
  std::string errors = run_command("ffmpeg -v error -i " + shell_quote(video) + " -f null - 2>&1", &code);
  if (code != 0 || !errors.empty()) return false;
  Json p = recorder::testing::probe(video);
  return p.contains("format") && std::abs(std::stod(p["format"]["duration"].get<std::string>()) - seconds) < 0.1;
}

// Lists the names that start with a dot, the form the render's work folders have. It looks at the
// top level only and also reports hidden files of other origin.
std::vector<std::string> leftovers(const std::string& folder) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.starts_with(".")) out.push_back(n);
  }
  return out;
}

TEST(RenderCommand, MakesTheVideoWithThePhotosSongAndNames) {
  TempFolder f;
  const std::string red = solid_photo(f, "red.png", "0xE01010"), green = solid_photo(f, "green.png", "0x10C020"),
                    blue = solid_photo(f, "blue.png", "0x1020E0");
  const std::string song = f.file("tone.wav");
  run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=20 -ar 44100 " + shell_quote(song));
  const std::string out = f.file("card.mp4");
  CommandRun r = render({kThemes + "/card.pkg", red, green, blue, "--song", song, "--name", "Asha", "--day", "5", "--month",
                  "June", "-o", out, "--threads", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + "\n");
  // Progress as plain lines: standard error is a file here.
  EXPECT_NE(r.err.find("recording: 100%"), std::string::npos) << r.err;
  EXPECT_EQ(leftovers(f.path()), std::vector<std::string>{});

  Json p = recorder::testing::probe(out);
  const Json* video = recorder::testing::stream_of_type(p, "video");
  const Json* audio = recorder::testing::stream_of_type(p, "audio");
  ASSERT_NE(video, nullptr);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ((*video)["codec_name"], "h264");
  EXPECT_EQ((*video)["pix_fmt"], "yuv420p");
  EXPECT_EQ((*video)["width"], 720);
  EXPECT_EQ((*video)["height"], 1280);
  EXPECT_EQ((*video)["r_frame_rate"], "30/1");
  EXPECT_EQ((*audio)["codec_name"], "aac");
  std::vector<std::string> boxes = recorder::testing::top_level_boxes(out);
  auto at = [&](const char* b) { return std::find(boxes.begin(), boxes.end(), b) - boxes.begin(); };
  EXPECT_LT(at("moov"), at("mdat"));  // plays while it is still being shared
  // From the recording's first frame to the theme's ending event.
  EXPECT_NEAR(std::stod(p["format"]["duration"].get<std::string>()), stop_event_time("card"), 1.0 / 30 + 1e-3);

  // The three photos are in the picture, in their own colours.
  std::vector<std::uint8_t> frame = recorder::testing::decoded_rgb_frame(out, 180, 720, 1280);
  EXPECT_GT(pixels_near(frame, 0xE0, 0x10, 0x10), 40000);
  EXPECT_GT(pixels_near(frame, 0x10, 0xC0, 0x20), 40000);
  EXPECT_GT(pixels_near(frame, 0x10, 0x20, 0xE0), 40000);

  // The song: a 440 Hz tone, counted by its rising zero crossings over a second in the middle.
  std::vector<float> s = audio_samples(out);
  ASSERT_GT(s.size(), 8000u * 8);
  int rising = 0;
  for (std::size_t i = 8000 * 5; i < 8000 * 6; ++i) rising += s[i - 1] < 0 && s[i] >= 0;
  EXPECT_NEAR(rising, 440, 5);
  // Its 20 s are longer than the video: it fades out over the last 1.5 s instead of stopping short.
  expect_whole_video(r, out, stop_event_time("card"));
  const double full = level(s, 6, 10);
  EXPECT_GT(full, 0.05);
  EXPECT_GT(level(s, 10, 10.45), 0.9 * full);
  EXPECT_LT(level(s, 11, 11.5), 0.6 * full);
  EXPECT_LT(level(s, 11.9, 12), 0.05 * full);
}

// Luma of an RGB frame, one float a pixel.
std::vector<float> luma(const std::vector<std::uint8_t>& rgb) {
  std::vector<float> out(rgb.size() / 3);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = 0.299f * rgb[3 * i] + 0.587f * rgb[3 * i + 1] + 0.114f * rgb[3 * i + 2];
  return out;
}

// Means of `factor` x `factor` blocks: frames of different sizes on one grid.
std::vector<float> block_means(const std::vector<float>& plane, int width, int height, int factor) {
  const int w = width / factor, h = height / factor;
  std::vector<float> out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float sum = 0;
      for (int dy = 0; dy < factor; ++dy)
        for (int dx = 0; dx < factor; ++dx) sum += plane[static_cast<std::size_t>(y * factor + dy) * width + x * factor + dx];
      out[static_cast<std::size_t>(y) * w + x] = sum / static_cast<float>(factor * factor);
    }
  return out;
}

double mean_difference(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::abs(a[i] - b[i]);
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// Bilinear, pixel centres aligned: what a player does to show a small video on a large screen.
std::vector<float> upscaled(const std::vector<float>& plane, int width, int height, int to_width, int to_height) {
  std::vector<float> out(static_cast<std::size_t>(to_width) * to_height);
  auto at = [&](int x, int y) {
    return plane[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * width + std::clamp(x, 0, width - 1)];
  };
  for (int y = 0; y < to_height; ++y)
    for (int x = 0; x < to_width; ++x) {
      const double sx = (x + 0.5) * width / to_width - 0.5, sy = (y + 0.5) * height / to_height - 0.5;
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      const float fx = static_cast<float>(sx - x0), fy = static_cast<float>(sy - y0);
      out[static_cast<std::size_t>(y) * to_width + x] =
          (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) + (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }
  return out;
}

// Squared differences of neighbouring pixels in rows [from, to), per pixel: how much fine detail.
double edge_energy(const std::vector<float>& plane, int width, int from, int to) {
  double sum = 0;
  for (int y = from; y < to; ++y)
    for (int x = 0; x + 1 < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const double dx = plane[i + 1] - plane[i], dy = plane[i + width] - plane[i];
      sum += dx * dx + dy * dy;
    }
  return sum / (static_cast<double>(to - from) * width);
}

// --size draws the theme at that size: the same layout as at 720 x 1280, the names' letters drawn
// sharp rather than scaled up, and a bit rate that grows with the pixels unless --bitrate sets it.
TEST(RenderCommand, ALargerSizeDrawsTheSameLayoutSharper) {
  TempFolder f;
  // The card theme cut to 6 s: the two color changes it keeps are what frames 90 and 165 differ by.
  constexpr double kSeconds = 6;
  const std::string card = short_theme(KESTRAVA_EXE, KESTRAVA_SOURCE_DIR, "card", kSeconds);
  const std::vector<std::string> material = {card, kPhotos + "landscape.jpg", kPhotos + "square.png",
                                             "--name", "Asha Rao", "--day", "5", "--month", "June", "--quiet"};
  auto render_to = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = material;
    args.insert(args.end(), {"-o", f.file(name)});
    args.insert(args.end(), extra.begin(), extra.end());
    CommandRun r = render(args);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return f.file(name);
  };
  const std::string small = render_to("720.mp4", {}), large = render_to("1080.mp4", {"--size", "1080x1920"}),
                    capped = render_to("1080-3M.mp4", {"--size", "1080x1920", "--bitrate", "3M"});
  std::vector<double> rates;
  for (const auto& [video, width, height] : {std::tuple{small, 720, 1280}, {large, 1080, 1920}, {capped, 1080, 1920}}) {
    const Json probed = recorder::testing::probe(video);
    const Json* v = recorder::testing::stream_of_type(probed, "video");
    ASSERT_NE(v, nullptr) << video;
    EXPECT_EQ((*v)["width"], width) << video;
    EXPECT_EQ((*v)["height"], height) << video;
    EXPECT_EQ((*v)["nb_read_frames"], std::to_string(std::lround(kSeconds * 30))) << video;
    rates.push_back(v->contains("bit_rate") ? std::stod((*v)["bit_rate"].get<std::string>()) : 0);
  }
  // 2.25 times the pixels, about 2.25 times the bits; the user's rate when given.
  EXPECT_GT(rates[1], 1.8 * rates[0]);
  EXPECT_LT(rates[1], 2.8 * rates[0]);
  EXPECT_NEAR(rates[2], 3e6, 0.6e6);

  const std::vector<int> at = {90, 165};
  const auto small_frames = recorder::testing::decoded_rgb_frames(small, at, 720, 1280);
  const auto large_frames = recorder::testing::decoded_rgb_frames(large, at, 1080, 1920);
  ASSERT_EQ(small_frames.size(), 2u);
  ASSERT_EQ(large_frames.size(), 2u);
  std::vector<std::vector<float>> small_grid, large_grid;
  for (int i = 0; i < 2; ++i) {
    small_grid.push_back(block_means(luma(small_frames[i]), 720, 1280, 2));
    large_grid.push_back(block_means(luma(large_frames[i]), 1080, 1920, 3));
  }
  // On one 360 x 640 grid the two sizes show the same picture: far closer than the same size
  // half a video apart.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("frame " + std::to_string(at[i]));
    const double same = mean_difference(small_grid[i], large_grid[i]);
    const double apart = mean_difference(small_grid[i], small_grid[1 - i]);
    EXPECT_LT(same, 1.5);
    EXPECT_LT(same, 0.1 * apart) << same << " against " << apart;
  }
  // The name's line (rows 120 to 204 of 1280): its letters have more fine detail drawn at 1080 x
  // 1920 than the 720 x 1280 video scaled up to it.
  const std::vector<float> large_luma = luma(large_frames[0]);
  const std::vector<float> scaled_up = upscaled(luma(small_frames[0]), 720, 1280, 1080, 1920);
  const double drawn = edge_energy(large_luma, 1080, 180, 306), enlarged = edge_energy(scaled_up, 1080, 180, 306);
  EXPECT_GT(drawn, 1.5 * enlarged) << drawn << " against " << enlarged;
  // And the line holds the name at all: far more detail than the plain background above it.
  EXPECT_GT(drawn, 10 * edge_energy(large_luma, 1080, 30, 150));
}

// A song shorter than the video starts over where --song-start put it, without a gap at the seam;
// with --song-no-loop it plays once and the rest is silent.
TEST(RenderCommand, TheSongStartsWhereAskedAndAShortOneStartsOver) {
  TempFolder f;
  // 300 Hz for its first second, 600 Hz for the three after: only the 600 Hz part is wanted.
  const std::string song = f.file("short.wav");
  run_command("ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.5*sin(2*PI*if(lt(t\\,1)\\,300\\,600)*t):s=44100:d=4\" " +
              shell_quote(song));
  const std::string looped = f.file("looped.mp4");
  CommandRun r = render({kThemes + "/slideshow.pkg", "--song", song, "--song-start", "0:01", "-o", looped, "--threads", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("it starts over"), std::string::npos) << r.err;
  const double seconds = std::stod(recorder::testing::probe(looped)["format"]["duration"].get<std::string>());
  ASSERT_GT(seconds, 10);
  expect_whole_video(r, looped, seconds);
  std::vector<float> s = audio_samples(looped);
  const double full = level(s, 0.2, 2.5);
  EXPECT_GT(full, 0.2);
  for (double t = 0; t + 1 < seconds - 1.5; t += 1) {
    EXPECT_NEAR(tone_hz(s, t, t + 1), 600, 8) << "at " << t << " s";
    EXPECT_NEAR(level(s, t, t + 1), full, 0.1 * full) << "at " << t << " s";
  }
  // The seams (every 2.92 s after the first lap's 3 s) never drop out.
  for (double t = 2.8; t < 3.2; t += 0.01) EXPECT_GT(level(s, t, t + 0.01), 0.7 * full) << "at " << t << " s";

  // The text theme's ten seconds with the song once: three seconds of it, then silence.
  const std::string once = f.file("once.mp4");
  CommandRun q = render({kThemes + "/text.pkg", "--song", song, "--song-start", "1", "--song-no-loop", "-o", once});
  ASSERT_EQ(q.status, 0) << q.err;
  EXPECT_NE(q.err.find("the rest of the video is silent"), std::string::npos) << q.err;
  expect_whole_video(q, once, stop_event_time("text"));
  s = audio_samples(once);
  EXPECT_NEAR(tone_hz(s, 0.5, 2.5), 600, 8);
  EXPECT_NEAR(level(s, 0.5, 2.5), full, 0.1 * full);
  EXPECT_LT(level(s, 3.2, 8), 0.01 * full);
}

TEST(RenderCommand, WithoutOptionsTheThemesOwnSongPlaysAndTheVideoIsNamedHere) {
  TempFolder f;
  CommandRun r = render({kThemes + "/text.pkg", "--quiet"}, f.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> made;
  for (auto& e : fs::directory_iterator(f.path())) made.push_back(e.path().filename().string());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(std::regex_match(made[0], std::regex(R"(Kestrava_\d{4}(_\d{2}){5}_\d{3}\.mp4)"))) << made[0];
  EXPECT_EQ(r.out, made[0] + "\n");
  EXPECT_NEAR(std::stod(recorder::testing::probe(f.file(made[0]))["format"]["duration"].get<std::string>()),
              stop_event_time("text"), 1.0 / 30 + 1e-3);
  expect_whole_video(r, f.file(made[0]), stop_event_time("text"));
  EXPECT_GT(recorder::testing::mean_volume_db(f.file(made[0])), -40);
}

// A text theme has no photo slots: photos given to it are named as unused and the video is made.
TEST(RenderCommand, ATextThemeLeavesThePhotosOutAndSaysSo) {
  TempFolder f;
  const std::string red = solid_photo(f, "red.png", "0xE01010"), blue = solid_photo(f, "blue.png", "0x1020E0");
  const std::string out = f.file("text.mp4");
  CommandRun r = render({kThemes + "/text.pkg", red, blue, "--name", "Asha", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, out + "\n");
  EXPECT_NE(r.err.find("is a text theme and shows no photos; not used: " + red + ", " + blue), std::string::npos) << r.err;
  EXPECT_NEAR(std::stod(recorder::testing::probe(out)["format"]["duration"].get<std::string>()), stop_event_time("text"),
              1.0 / 30 + 1e-3);
}

// Pixels that differ clearly between frame `index` of two videos.
int differing_pixels(const std::string& a, const std::string& b, int index) {
  std::vector<std::uint8_t> x = recorder::testing::decoded_rgb_frame(a, index, 720, 1280);
  std::vector<std::uint8_t> y = recorder::testing::decoded_rgb_frame(b, index, 720, 1280);
  EXPECT_EQ(x.size(), y.size());
  int differ = 0;
  for (std::size_t i = 0; i + 2 < std::min(x.size(), y.size()); i += 3)
    differ += std::abs(x[i] - y[i]) + std::abs(x[i + 1] - y[i + 1]) + std::abs(x[i + 2] - y[i + 2]) > 60;
  return differ;
}

// Clearly differing pixels of frame `index` of two videos in each corner box a watermark may take
// (360 x 64 at 20 pixels from the edges); the largest count. Particles crossing a box differ by a few
// dozen pixels from run to run, a watermark's letters by thousands.
int corner_differences(const std::string& a, const std::string& b, int index) {
  std::vector<std::uint8_t> x = recorder::testing::decoded_rgb_frame(a, index, 720, 1280);
  std::vector<std::uint8_t> y = recorder::testing::decoded_rgb_frame(b, index, 720, 1280);
  if (x.size() != y.size() || x.size() < 720u * 1280 * 3) return -1;
  int most = 0;
  for (auto [x0, y0] : {std::pair{20, 20}, {340, 20}, {20, 1196}, {340, 1196}}) {
    int n = 0;
    for (int py = y0; py < y0 + 64; ++py)
      for (int px = x0; px < x0 + 360; ++px) {
        const std::size_t i = (static_cast<std::size_t>(py) * 720 + static_cast<std::size_t>(px)) * 3;
        n += std::abs(x[i] - y[i]) + std::abs(x[i + 1] - y[i + 1]) + std::abs(x[i + 2] - y[i + 2]) > 60;
      }
    most = std::max(most, n);
  }
  return most;
}

// A watermark only with the user's own name: without --watermark the video is the same as with
// --no-watermark, never one with the app's default name.
TEST(RenderCommand, TheWatermarkCarriesTheNameOrIsLeftOut) {
  TempFolder f;
  const std::string theme = kThemes + "/card.pkg";
  const std::string named = f.file("named.mp4"), bare = f.file("bare.mp4"), plain = f.file("plain.mp4");
  CommandRun a = render({theme, "--watermark", "WWW Watermark WWW", "-o", named, "--quiet"});
  ASSERT_EQ(a.status, 0) << a.err;
  CommandRun b = render({theme, "--no-watermark", "-o", bare, "--quiet"});
  ASSERT_EQ(b.status, 0) << b.err;
  CommandRun c = render({theme, "-o", plain, "--quiet"});
  ASSERT_EQ(c.status, 0) << c.err;
  // The same theme, the same frames: only the watermark's pixels differ.
  const int differ = differing_pixels(named, bare, 60);
  EXPECT_GT(differ, 300);
  EXPECT_LT(differ, 720 * 1280 / 10);
  for (int frame : {60, 200}) {
    EXPECT_GT(corner_differences(named, bare, frame), 1000) << "frame " << frame;
    EXPECT_LT(corner_differences(plain, bare, frame), 300) << "frame " << frame;
  }
}

// A line of the theme the user gave no name for shows nothing, not the template's own text: the
// text theme's second line ("Asha" in its template) looks the same as one given a blank name.
TEST(RenderCommand, ALineWithoutANameShowsNothing) {
  TempFolder f;
  const std::string theme = kThemes + "/text.pkg";
  const std::string one = f.file("one.mp4"), blank = f.file("blank.mp4");
  CommandRun a = render({theme, "--name", "Congratulations", "-o", one, "--quiet"});
  ASSERT_EQ(a.status, 0) << a.err;
  CommandRun b = render({theme, "--name", "Congratulations", "--name", " ", "-o", blank, "--quiet"});
  ASSERT_EQ(b.status, 0) << b.err;
  // The template's "Asha" covers thousands of pixels.
  for (int frame : {90, 180}) EXPECT_LT(differing_pixels(one, blank, frame), 500) << "frame " << frame;
}

// The user's material as the theme takes it, one line each on standard error: photos past the
// card's three slots, a name past its one line, a character no font has, texts too long for their
// place (the name and the watermark, which shows only while recording), a song shorter than the
// video. --quiet says none of it; the video is made either way.
TEST(RenderCommand, SaysWhatItDidWithTheMaterial) {
  TempFolder f;
  const std::string red = solid_photo(f, "red.png", "0xE01010"), green = solid_photo(f, "green.png", "0x10C020"),
                    blue = solid_photo(f, "blue.png", "0x1020E0"), grey = solid_photo(f, "grey.png", "0x808080"),
                    white = solid_photo(f, "white.png", "0xFFFFFF");
  const std::string song = f.file("short.wav");
  run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 -ar 44100 " + shell_quote(song));
  // 600 letters: past what a line lays out, whatever its size; U+0378 is unassigned, in no font.
  const std::string name = std::string(600, 'W') + "\xcd\xb8";
  // 30 of the widest Arabic ligature: as many characters as the watermark takes, too wide to fit.
  std::string wide_watermark;
  for (int i = 0; i < 30; ++i) wide_watermark += "\xef\xb7\xbd";
  const std::string shown = "\"" + std::string(40, 'W') + "…\"";
  const std::vector<std::string> args = {kThemes + "/card.pkg", red, green, blue, grey, white, "--name", name, "--name",
                                         "Ravi", "--song", song, "--watermark", wide_watermark,
                                         "--threads", "2"};
  std::vector<std::string> loud = args, quiet = args;
  for (auto [v, out] : {std::pair{&loud, "loud.mp4"}, {&quiet, "quiet.mp4"}}) v->insert(v->end(), {"-o", f.file(out)});
  quiet.push_back("--quiet");
  CommandRun r = render(loud);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& line : {
           "the card theme shows 3 photos; " + grey + " and " + white + " are not used",
           std::string("the card theme has 1 name line; the name \"Ravi\" is not shown"),
           "the name " + shown + " has characters no installed font has (U+0378): they show as empty boxes",
           "the text " + shown + " does not fit its place in the card theme: it shows shortened",
           "the text \"" + wide_watermark + "\" does not fit its place in the card theme: it shows shortened",
           "song " + song + " lasts 3.0 s, the video 12.0 s: it starts over, crossfaded at the seam",
       }) {
    const std::string whole = "kestrava render: " + line + "\n";
    EXPECT_NE(r.err.find(whole), std::string::npos) << "wanted: " << whole << "got: " << r.err;
    EXPECT_EQ(r.err.find(whole), r.err.rfind(whole)) << "said twice: " << line;
  }
  expect_whole_video(r, f.file("loud.mp4"), stop_event_time("card"));
  CommandRun q = render(quiet);
  ASSERT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(q.err, "");
  EXPECT_TRUE(plays_to_the_end(f.file("quiet.mp4"), stop_event_time("card")));
}

// --strict: each of those notes ends the render instead (exit status 2, nothing written); all but
// a text shown only while recording are decided before the recording starts.
TEST(RenderCommand, StrictRefusesWhatItWouldOnlyNote) {
  TempFolder f;
  const std::string red = solid_photo(f, "red.png", "0xE01010"), blue = solid_photo(f, "blue.png", "0x1020E0");
  const std::string song = f.file("short.wav");
  run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 -ar 44100 " + shell_quote(song));
  const std::string out = f.file("out.mp4");
  const std::string card = kThemes + "/card.pkg", text = kThemes + "/text.pkg";
  std::string wide_watermark;  // as in the test above
  for (int i = 0; i < 30; ++i) wide_watermark += "\xef\xb7\xbd";
  struct Case {
    std::vector<std::string> args;
    std::string says;
    bool before_recording = true;
  } cases[] = {
      {{card, red, blue, red, blue}, "the card theme shows 3 photos; " + blue + " is not used"},
      {{text, red}, "is a text theme and shows no photos; not used: " + red},
      {{card, "--name", "Asha", "--name", "Ravi"}, "the card theme has 1 name line; the name \"Ravi\" is not shown"},
      {{text, "--name", "A\xcd\xb8"}, "the name \"A\xcd\xb8\" has characters no installed font has (U+0378)"},
      {{card, "--watermark", "\xf3\xb0\x80\x80"}, "the watermark \"\xf3\xb0\x80\x80\" has characters no installed font has (U+F0000)"},
      {{card, "--name", std::string(600, 'W')}, "the text \"" + std::string(40, 'W') + "…\" does not fit its place in the card theme"},
      {{card, "--watermark", wide_watermark}, "the text \"" + wide_watermark + "\" does not fit", false},
      {{card, "--watermark", std::string(300, 'M')},
       "the watermark \"" + std::string(40, 'M') + "…\" is cut to \"" + std::string(30, 'M') + "\": the watermark takes 30 characters"},
      {{card, "--song", song}, "song " + song + " lasts 3.0 s, the video 12.0 s"},
      {{text, "--song", song, "--song-no-loop"}, "the rest of the video is silent"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--strict", "-o", out, "--threads", "2"});
    CommandRun r = render(args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << "wanted: " << c.says << "\ngot: " << r.err;
    EXPECT_NE(r.err.find("(--strict)\n"), std::string::npos) << r.err;
    if (c.before_recording) {
      EXPECT_EQ(r.err.find("recording:"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out)) << c.says;
  }
  EXPECT_EQ(leftovers(f.path()), std::vector<std::string>{});
  // Nothing to say: --strict makes the video. A long watermark that fitting shrinks is no shortening.
  CommandRun ok = render({card, red, "--name", "Asha", "--watermark", "The Konstantinopoulou Family", "--strict", "-o",
                         out, "--threads", "2"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_TRUE(plays_to_the_end(out, stop_event_time("card")));
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

mode_t kind_at(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

TEST(RenderCommand, BadInputIsNamedAndLeavesNothing) {
  TempFolder f;
  std::ofstream(f.file("notes.txt")) << "not a package";
  std::ofstream(f.file("song.mp3")) << "not a song either";
  const std::string two_seconds = f.file("two.wav");
  run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 " + shell_quote(two_seconds));
  const std::string out = f.file("out.mp4");
  const std::string card = kThemes + "/card.pkg";
  // The user's own files, which an output named after one of them must never replace.
  fs::copy_file(kPhotos + "small.jpg", f.file("photo.jpg"));
  const std::string photo = f.file("photo.jpg"), song = f.file("tone.wav"), pkg = f.file("mine.pkg");
  run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 " + shell_quote(song));
  fs::copy_file(card, pkg);
  fs::create_hard_link(pkg, f.file("mine-too.pkg"));
  fs::create_symlink("tone.wav", f.file("tone-link.wav"));
  ASSERT_EQ(::mkfifo(f.file("pipe").c_str(), 0600), 0);
  fs::create_symlink("pipe", f.file("pipe-link"));
  const std::string originals = contents(photo) + contents(song) + contents(pkg);
  // The sh of run_command counts the file-size limit in blocks of 512 bytes: the recording fails
  // part way, as on a full disk.
  const std::string full_disk = "trap '' XFSZ; ulimit -f 400;";
  struct Case {
    std::vector<std::string> args;
    std::string says;
    int code = 2;
    std::string setup = {};
  } cases[] = {
      {{card, f.file("missing.jpg"), "-o", out}, "photo " + f.file("missing.jpg") + ": no such file"},
      {{card, kPhotos + "not-a-photo.jpg", "-o", out}, "photo " + kPhotos + "not-a-photo.jpg: cannot be read as a photo"},
      {{card, f.path(), "-o", out}, "photo " + f.path() + ": is a folder"},
      {{f.file("notes.txt"), "-o", out}, "theme package " + f.file("notes.txt") + ": is not a theme package"},
      {{f.file("nothing.pkg"), "-o", out}, "theme package " + f.file("nothing.pkg") + ": no such file"},
      {{card, "--song", f.file("song.mp3"), "-o", out}, "song " + f.file("song.mp3") + ": cannot be decoded"},
      {{card, "--template", "Nope", "-o", out}, "has no template \"Nope\" (it has: CardTheme)"},
      {{card, "-o", f.file("no-folder/out.mp4")}, "the folder " + f.file("no-folder") + " does not exist"},
      {{card, "--day", "32", "-o", out}, "--day: \"32\" is not a whole number from 1 to 31"},
      {{card, "--month", "Smarch", "-o", out}, "--month: \"Smarch\""},
      {{card, "--watermark", "A", "--no-watermark", "-o", out}, "cannot be used together"},
      {{card, "--frobnicate", "-o", out}, "unknown option \"--frobnicate\""},
      {{card, "--song-start", "soon", "-o", out}, "--song-start: \"soon\" is not a time into the song"},
      {{card, "--song-start", "1:75", "-o", out}, "--song-start: \"1:75\" is not a time"},
      {{card, "--song-start", "1:5", "-o", out}, "--song-start: \"1:5\" is not a time"},
      {{card, "--song-start", "-3", "-o", out}, "--song-start: \"-3\" is not a time"},
      {{card, "--song-start", "1e3", "-o", out}, "--song-start: \"1e3\" is not a time"},
      {{card, "--song-start", "61:00", "-o", out}, "--song-start: \"61:00\" is past an hour"},
      {{card, "--song-start"}, "--song-start needs a value"},
      {{card, "--size", "1081x1920", "-o", out}, "--size: 1081x1920 has an odd side: a video's width and height must be even"},
      {{card, "--size", "540x960", "-o", out}, "--size: 540x960 is too small: the smallest video is 720x1280"},
      {{card, "--size", "2160x3842", "-o", out}, "--size: 2160x3842 is too large: the largest video is 2160x3840"},
      {{card, "--size", "99999999999x1920", "-o", out}, "--size: \"99999999999x1920\" is not WIDTHxHEIGHT in pixels"},
      {{card, "--size", "-1080x1920", "-o", out}, "--size: \"-1080x1920\" is not WIDTHxHEIGHT in pixels"},
      {{card, "--size", "1080 x 1920", "-o", out}, "--size: \"1080 x 1920\" is not WIDTHxHEIGHT in pixels"},
      {{card, "--size", "full", "-o", out}, "--size: \"full\" is not WIDTHxHEIGHT in pixels"},
      {{card, "--size"}, "--size needs a value"},
      {{card, "--bitrate", "fast", "-o", out}, "--bitrate: \"fast\" is not a bit rate"},
      {{card, "--bitrate", "-8M", "-o", out}, "--bitrate: \"-8M\" is not a bit rate"},
      {{card, "--bitrate", "1e9", "-o", out}, "--bitrate: \"1e9\" is not a bit rate"},
      {{card, "--bitrate", "50k", "-o", out}, "--bitrate: \"50k\" is out of range: a video's bit rate is 100k to 240M"},
      {{card, "--bitrate", "1000M", "-o", out}, "--bitrate: \"1000M\" is out of range"},
      {{card, "--song", two_seconds, "--song-start", "0:02", "-o", out},
       "--song-start 0:02.0: the song " + two_seconds + " lasts only 0:02.0"},
      {{card, "--song-start", "5:00", "-o", out}, "--song-start 5:00.0: the song of the theme lasts only 0:12"},
      {{"-o", out}, "no theme package given"},
      // Names and the paths in the theme description travel as JSON, which is UTF-8.
      {{card, "--name", "\xff", "-o", out}, "--name: the name is not UTF-8 text (from byte 1 of 1, 0xFF)"},
      {{card, "--name", "Asha", "--name", "Ra\xc3", "-o", out}, "--name: the name is not UTF-8 text (from byte 3 of 3, 0xC3)"},
      {{card, "--name", "\xed\xa0\x80", "-o", out}, "--name: the name is not UTF-8 text (from byte 1 of 3, 0xED)"},
      {{card, "--watermark", "\xc0\xaf", "-o", out}, "--watermark: the name is not UTF-8 text (from byte 1 of 2, 0xC0)"},
      {{card, "--song", f.file("s\xfd.mp3"), "-o", out}, "--song: the full path of the song is not UTF-8 text"},
      {{f.file("\xff.pkg"), "-o", out}, "theme package: its full path is not UTF-8 text"},
      // Names in any script pass on to the next check.
      {{card, f.file("missing.jpg"), "--name", "रवि", "--name", "\xf0\x9f\x98\x80", "-o", out},
       "photo " + f.file("missing.jpg") + ": no such file"},
      {{card, photo, "-o", photo}, "-o " + photo + ": is the same file as photo " + photo},
      {{card, "--song", song, "-o", f.file("tone-link.wav")}, "-o " + f.file("tone-link.wav") + ": is the same file as song " + song},
      {{pkg, "-o", f.file("mine-too.pkg")}, "-o " + f.file("mine-too.pkg") + ": is the same file as theme package " + pkg},
      {{card, "-o", f.file("pipe")}, "-o " + f.file("pipe") + ": is a named pipe; the video replaces only a regular file"},
      {{card, "-o", f.file("pipe-link")}, "-o " + f.file("pipe-link") + ": is a named pipe"},
      {{kThemes + "/text.pkg", "-o", out}, "the video could not be made: stopping the recording failed: cannot write", 1, full_disk},
  };
  for (const Case& c : cases) {
    CommandRun r = render(c.args, ".", c.setup);
    EXPECT_EQ(r.status, c.code) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << "wanted: " << c.says << "\ngot: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out)) << c.says;
  }
  EXPECT_EQ(leftovers(f.path()), std::vector<std::string>{});
  EXPECT_TRUE(contents(photo) + contents(song) + contents(pkg) == originals) << "a photo, song or package was changed";
  EXPECT_EQ(kind_at(f.file("pipe")), S_IFIFO);
  EXPECT_EQ(kind_at(f.file("pipe-link")), S_IFLNK);
  EXPECT_EQ(kind_at(f.file("tone-link.wav")), S_IFLNK);
}

// A character device as the output stays one (root alone can make one in a test folder).
TEST(RenderCommand, ADeviceAsTheOutputIsRefused) {
  TempFolder f;
  const std::string device = f.file("null");
  if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device here";
  CommandRun r = render({kThemes + "/text.pkg", "-o", device});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("-o " + device + ": is a character device"), std::string::npos) << r.err;
  EXPECT_EQ(kind_at(device), S_IFCHR);
  EXPECT_EQ(leftovers(f.path()), std::vector<std::string>{});
}

// A theme whose template or an asset it uses does not load ends the render at once with the
// loader's reason, not after a minute of theme time spent waiting for a preview.
TEST(RenderCommand, AThemeThatDoesNotLoadEndsItWithTheLoadersReason) {
  TempFolder f;
  const std::string out = f.file("out.mp4");
  for (const archive::testing::RefusedCase& c : archive::testing::refused_cases()) {
    SCOPED_TRACE(c.what);
    archive::testing::write_package_file(f.file("t.pkg"), archive::testing::refused_theme_files(c));
    CommandRun r = render({"t.pkg", "-o", out}, f.path());
    EXPECT_EQ(r.status, 1);
    const std::string says = "kestrava render: loading the theme t.pkg failed: template RefusedTheme: "
                             "\"templates/RefusedTheme.json\" (template): ";
    EXPECT_TRUE(r.err.starts_with(says)) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("within a minute"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(leftovers(f.path()), std::vector<std::string>{});
}

// An older video at the output is kept unless -y; with -y the new one replaces it.
TEST(RenderCommand, AnExistingOutputIsReplacedOnlyWithY) {
  TempFolder f;
  const std::string out = f.file("text.mp4");
  std::ofstream(out) << "an older video";
  for (const char* keep : {"-n", ""}) {
    std::vector<std::string> args = {kThemes + "/text.pkg", "-o", out, "--threads", "2"};
    if (*keep) args.push_back(keep);
    CommandRun kept = render(args);
    EXPECT_EQ(kept.status, 2);
    EXPECT_EQ(kept.err, "kestrava render: -o " + out + ": exists and is kept (-y replaces it)\n");
    EXPECT_TRUE(contents(out) == "an older video") << "the older video was replaced";
  }
  CommandRun replaced = render({kThemes + "/text.pkg", "-o", out, "--threads", "2", "-y", "--quiet"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.out, out + "\n");
  EXPECT_TRUE(plays_to_the_end(out, stop_event_time("text")));
  EXPECT_EQ(leftovers(f.path()), std::vector<std::string>{});
}

TEST(RenderCommand, HelpExplainsEveryOptionWithAnExample) {
  CommandRun r = render({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* o : {"--song", "--song-start", "--song-no-loop", "--name", "--day", "--month", "--watermark", "--no-watermark", "--template", "-o",
                        "--size", "--bitrate", "--threads", "--quiet", "--strict", "example:"})
    EXPECT_NE(r.out.find(o), std::string::npos) << o;
}

// A kill at any moment leaves either nothing at the output path or a video that plays to its end;
// the next render sweeps the killed runs' work folders away.
TEST(RenderCommand, KilledAtAnyMomentNeverLeavesAHalfVideo) {
  TempFolder f;
  const std::string out = f.file("text.mp4");
  const std::string theme = kThemes + "/text.pkg";
  // One undisturbed render is timed first, and the moments of the kills are drawn from its length,
  // so they spread over the whole run on a fast and on a slow machine.
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(render({theme, "-o", out, "--quiet"}).status, 0);
  const double full = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  fs::remove(out);

  std::mt19937 random(20260101);
  // Reaches a tenth past the full time, so that about one kill in eleven is aimed after the
  // expected end and finished videos are tested as well.
  std::uniform_real_distribution<double> when(0.0, full * 1.1);
  int complete = 0;
  for (int run = 0; run < 20; ++run) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child goes straight to exec. If that fails, _exit ends it without running the parent's
    // exit handlers or carrying on with the tests in a second process.
    if (pid == 0) {
      ::freopen("/dev/null", "w", stderr);
      ::freopen("/dev/null", "w", stdout);
      ::execl(kExe.c_str(), kExe.c_str(), "render", theme.c_str(), "-o", out.c_str(), "--quiet", nullptr);
      ::_exit(127);
    }
    const double delay = when(random);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    ::kill(pid, SIGKILL);
    // Waiting comes before looking at the output: once the child is reaped it can no longer write.
    // A child that had already finished keeps its process id until this wait, so the kill cannot
    // hit another process.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Both outcomes are allowed, no file or a whole one. Only a file that does not play to its end
    // is a failure.
    if (fs::exists(out)) {
      EXPECT_TRUE(plays_to_the_end(out, stop_event_time("text"))) << "run " << run << " killed after " << delay << " s";
      ++complete;
      // Removed so that the next round does not judge this video as its own.
      fs::remove(out);
    }
    // Work folders may stay after a kill, since the killed process cannot clean up. Their prefix
    // matters, because the final render has to find them by it.
    for (const std::string& n : leftovers(f.path()))
      EXPECT_TRUE(n.starts_with(".kestrava-render-")) << n;  // only recognisable work folders
  }
  // Printed and not checked, as the number depends on the speed of the machine.
  std::printf("[ kills    ] %d of 20 runs had finished their video when killed\n", complete);
  // This render is left to finish, and it has to clear what up to twenty killed runs left in the
  // folder.
  ASSERT_EQ(render({theme, "-o", out, "--quiet"}).status, 0);
  EXPECT_EQ(leftovers(f.path()), std::vector<std::string>{});
  EXPECT_TRUE(plays_to_the_end(out, stop_event_time("text")));
}

// `kestrava render ARGS` running in the background, its standard error read as it is written.
class Background {
 public:
  explicit Background(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipe_fds[1], 2);
      ::freopen("/dev/null", "w", stdout);
      std::vector<char*> argv = {const_cast<char*>(kExe.c_str()), const_cast<char*>("render")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kExe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(pipe_fds[1]);
    fd_ = pipe_fds[0];
  }
  ~Background() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(fd_);
  }
  // Reads standard error until `text` shows (true) or it closes (false).
  bool wait_for(const std::string& text) {
    while (err_.find(text) == std::string::npos)
      if (!read_more()) return false;
    return true;
  }
  void signal(int sig) { ::kill(pid_, sig); }
  // Reads standard error to its end; the status waitpid gives.
  int finish() {
    while (read_more()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  const std::string& err() const { return err_; }

 private:
  bool read_more() {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      err_.append(buf, static_cast<std::size_t>(n));
      return true;
    }
  }
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string err_;
};

// Interrupted, stopped or its terminal closed: the render ends by itself, with an error, its work
// folder gone and nothing at the output.
TEST(RenderCommand, StoppedBySignalWhileRecordingLeavesNothing) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    TempFolder f;
    const std::string out = f.file("card.mp4");
    Background run({kThemes + "/card.pkg", "-o", out});
    ASSERT_TRUE(run.wait_for("recording: 20%")) << run.err();
    run.signal(sig);
    const int status = run.finish();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal, status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(run.err().find("kestrava render: interrupted"), std::string::npos) << run.err();
    // FFmpeg's own lines ("[aac @ 0x...] 2 frames left in the queue") are not the user's business.
    EXPECT_EQ(run.err().find(" @ 0x"), std::string::npos) << run.err();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(f.entries(), std::vector<std::string>{});
  }
}

// A named pipe made at the output while the video records is left alone; the finished video is
// kept beside it, and the user is told where.
TEST(RenderCommand, AnOutputThatBecomesAPipeIsKeptAndTheVideoToo) {
  TempFolder f;
  const std::string out = f.file("card.mp4");
  Background run({kThemes + "/card.pkg", "-o", out});
  ASSERT_TRUE(run.wait_for("recording: 50%")) << run.err();
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  const int status = run.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(kind_at(out), S_IFIFO);
  EXPECT_NE(run.err().find("the video could not be put at " + out + " ("), std::string::npos) << run.err();
  EXPECT_NE(run.err().find("it is a named pipe"), std::string::npos) << run.err();
  std::smatch kept;
  ASSERT_TRUE(std::regex_search(run.err(), kept, std::regex(R"(; it is kept at (\S+/card-\w{6}\.mp4)\n)"))) << run.err();
  EXPECT_EQ(fs::path(kept[1].str()).parent_path(), fs::path(f.path()));
  EXPECT_TRUE(plays_to_the_end(kept[1].str(), stop_event_time("card")));
  EXPECT_EQ(leftovers(f.path()), std::vector<std::string>{});
}

TEST(RenderCommand, KilledWhileRecordingLeavesNothingAtTheOutput) {
  TempFolder f;
  const std::string out = f.file("card.mp4");
  // The progress lines come through a pipe, read as they are written: the kill follows the line
  // however slow the machine, and no half-written line is ever taken for it.
  int progress[2];
  ASSERT_EQ(::pipe2(progress, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(progress[1], 2);
    ::freopen("/dev/null", "w", stdout);
    const std::string theme = kThemes + "/card.pkg";
    ::execl(kExe.c_str(), kExe.c_str(), "render", theme.c_str(), "-o", out.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(progress[1]);
  bool halfway = false;
  std::string text;
  char buf[4096];
  for (ssize_t n; !halfway && (n = ::read(progress[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buf, static_cast<std::size_t>(n));
    halfway = text.find("recording: 50%") != std::string::npos;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(progress[0]);
  ASSERT_TRUE(halfway) << text;
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace kestrava::testing
