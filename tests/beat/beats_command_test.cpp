// `kestrava beats` run as a theme author runs it, on a small WAV with kicks at known times.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "beat/beat_detection.h"
#include "engine/raster/png_io.h"
#include "tests/support/run_kestrava.h"

namespace {

namespace fs = std::filesystem;
using kestrava::testing::CommandRun;
using kestrava::testing::run_kestrava;
using kestrava::testing::run_kestrava_words;

// The lambda runs once, on the first call, so every test in this process gets the same folder, and
// the process id in its name keeps test processes running at the same time apart. Files stay there
// from one test to the next, so each test uses file names of its own.
const fs::path& dir() {
  static const fs::path d = [] {
    auto p = fs::temp_directory_path() / ("kestrava-beats-test-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

// `kestrava beats ARGS`, the arguments as the shell splits them.
CommandRun run(const std::string& args) { return run_kestrava_words("beats " + args); }

// 16-bit mono WAV at 48 kHz: kicks (80 Hz, decaying by e in 60 ms) at the given times over silence.
fs::path write_kick_wav(const std::string& name, double seconds, const std::vector<double>& kicks) {
  // The rate and the count of samples also fix the sizes in the header below: 3 s gives 144000
  // samples, which at two bytes each are 288000 bytes of data.
  const int rate = 48000;
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::vector<std::int16_t> samples(frames, 0);
  // Each kick is added to what is already there. The sum is narrowed to 16 bits without clamping,
  // so kicks must not overlap loudly: one alone stays within 26000 of the 32767 available.
  // Starting at the rounded-up sample keeps tau from being negative, where the decay would turn
  // into growth.
  for (double k : kicks)
    for (std::uint32_t i = static_cast<std::uint32_t>(std::ceil(k * rate)); i < frames; ++i) {
      const double tau = i / static_cast<double>(rate) - k;
      // At 0.4 s the sine has made 32 whole cycles and the envelope is down to about 0.0013, so
      // cutting the kick here leaves no audible click, and true silence follows until the next
      // one.
      if (tau > 0.4) break;
      samples[i] = static_cast<std::int16_t>(samples[i] + 26000 * std::sin(2 * M_PI * 80 * tau) * std::exp(-tau / 0.06));
    }
  const fs::path path = dir() / name;
  std::ofstream f(path, std::ios::binary);
  // The bytes go out in memory order, which is the order WAV needs on a little-endian machine. The
  // struct-free writing also avoids padding between the header fields.
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk, 8 for the
  // data chunk's header, then the samples. For 3 s that is 36 + 288000 = 288036.
  f.write("RIFF", 4), u32(36 + frames * 2), f.write("WAVE", 4);
  // In order: a chunk of 16 bytes, plain PCM, one channel, the sample rate, 96000 bytes a second,
  // 2 bytes a sample frame and 16 bits a sample. These must change together if the channels or the
  // sample width change.
  f.write("fmt ", 4), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  f.write("data", 4), u32(frames * 2);
  f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(frames * 2));
  return path;
}

// The gaps of 0.75 s leave at least 0.35 s of silence after each kick, so the level can fall below
// the bias before the next rise. At 30 frames a second the kicks fall at frames 15, 37.5 and 60,
// which covers both a frame's start and its middle.
const std::vector<double> kKicks{0.5, 1.25, 2.0};

// Written on first use and then shared by the tests, which only read it. The expected counts and
// rates throughout depend on its 3 s length and on kKicks.
const fs::path& song() {
  static const fs::path p = write_kick_wav("kicks.wav", 3.0, kKicks);
  return p;
}

// One line of the CSV, with the members in column order; beat is 1 on a frame that raises a beat
// and 0 otherwise.
struct Row {
  int frame;
  double time;
  float level;
  int beat;
};

// The header comes back through the pointer, which must not be null. A file that cannot be opened
// gives an empty header and no rows, so the caller's own checks on both report it.
std::vector<Row> read_csv(const fs::path& path, std::string* header) {
  std::ifstream f(path);
  std::getline(f, *header);
  std::vector<Row> rows;
  std::string line;
  while (std::getline(f, line)) {
    Row r{};
    char c1, c2, c3;
    std::istringstream s(line);
    // Extracting each comma as a character checks the separators as well as the values. The
    // separators are compared only after the stream tests good, since a failed read can leave them
    // unset. A malformed line is reported but still added, so the row count stays that of the
    // file.
    s >> r.frame >> c1 >> r.time >> c2 >> r.level >> c3 >> r.beat;
    EXPECT_TRUE(s && c1 == ',' && c2 == ',' && c3 == ',') << line;
    rows.push_back(r);
  }
  return rows;
}

TEST(BeatsCommand, CsvRowsFollowTheDetectionRuleAndTheKicks) {
  const fs::path csv = dir() / "levels.csv";
  const CommandRun r = run("'" + song().string() + "' --multiplier 40 --bias 10 --csv '" + csv.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string header;
  const auto rows = read_csv(csv, &header);
  EXPECT_EQ(header, "frame,time,level,beat");
  ASSERT_EQ(rows.size(), 91u) << "3 s at 30 frames a second, and the frame that hears the end";
  // The state carries the level and the timer from row to row, so the rows must be replayed in
  // order, each exactly once, through the same detect_beat that the expectation rests on.
  kestrava::beat::BeatDetectorState state;
  int beats = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].frame, static_cast<int>(i));
    EXPECT_NEAR(rows[i].time, i / 30.0, 1e-6);
    EXPECT_GE(rows[i].level, 0.0f);
    // One frame lasts about 0.033 s, well over the timeStep of 0.005, so the timer holds back no
    // crossing after the first frame. The bias must equal the one given to the command above.
    const bool expected = kestrava::beat::detect_beat(state, rows[i].level, 10.0f, 0.005f, 1.0f / 30);
    EXPECT_EQ(rows[i].beat, expected ? 1 : 0) << "frame " << i;
    beats += rows[i].beat;
  }
  EXPECT_EQ(rows[0].level, 0.0f) << "the first frame reads before any sample is mixed";
  for (double k : kKicks) {
    // The kick plays while frame `shown` is on screen; the beat that changes that frame is raised
    // in the frame before it (a beat routine writes its start value first).
    const auto shown = static_cast<std::size_t>(std::floor(k * 30 + 1e-6));
    // For the kick at 1.25 s, 37.5 is floored to 37, so the beat is expected in row 36. The small
    // addition before flooring keeps a product such as 14.9999999 from landing a frame too low.
    EXPECT_TRUE(rows[shown - 1].beat) << "kick at " << k << " s";
    EXPECT_GT(rows[shown - 1].level, 10.0f);
    // This looks two rows before the beat, for example row 12 for the kick at 0.5 s, and so proves
    // that the previous kick has died away.
    EXPECT_LT(rows[shown - 3].level, 1.0f) << "silence before the kick";
  }
  EXPECT_EQ(beats, 6) << "each kick rises above the bias and falls back";
  // The rate is taken over the song's 3 s: 6 beats / 3 s × 60 = 120. Dividing by the 91 frames'
  // length instead would give about 118.7.
  EXPECT_NE(r.out.find("beats: 6 (120.0 a minute): 3 rising, 3 falling"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("percentiles: p10 "), std::string::npos);
  EXPECT_NE(r.out.find("BEAT"), std::string::npos) << "frame lines mark the beats";
}

TEST(BeatsCommand, PlotIsAPictureOfTheLevelTheBiasAndTheBeats) {
  const fs::path png = dir() / "plot.png";
  // No --bias is given, so the red line is drawn at the command's default.
  const CommandRun r = run("'" + song().string() + "' --multiplier 40 --summary-only --plot '" + png.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("BEAT"), std::string::npos) << "--summary-only leaves out the frame lines";
  const auto picture = kestrava::raster::read_png(png);
  EXPECT_EQ(picture.width(), 1600);
  EXPECT_EQ(picture.height(), 600);
  // The level (blue), the bias line (red) and the beat marks (orange) are all drawn.
  int blue = 0, red = 0, orange = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      // Each comparison adds 0 or 1. The ranges leave room for blended edges yet do not overlap:
      // red needs green below 60 while orange needs it above 110, so a pixel counts for one colour
      // at most.
      const auto p = picture.row(y)[x];
      const int cr = static_cast<int>(kestrava::raster::red(p)), cg = static_cast<int>(kestrava::raster::green(p)), cb = static_cast<int>(kestrava::raster::blue(p));
      blue += cb > 150 && cr < 60;
      red += cr > 190 && cg < 60 && cb < 60;
      orange += cr > 220 && cg > 110 && cg < 170 && cb < 40;
    }
  // The minimums are loose on purpose of layout: a bias line one pixel thick passes once it spans
  // about a third of the 1600 columns.
  EXPECT_GT(blue, 500);
  EXPECT_GT(red, 500);
  EXPECT_GT(orange, 100);
}

TEST(BeatsCommand, SuggestedBiasGivesTheRateItClaimsCountingEachKickOnce) {
  // Three kicks in three seconds: 60 kicks a minute, each rising above a good bias and falling back.
  const CommandRun r = run("'" + song().string() + "' --multiplier 40 --summary-only --beats-per-minute 60");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto at = r.out.find("use --bias ");
  ASSERT_NE(at, std::string::npos) << r.out;
  float bias = 0;
  double claimed = 0;
  // sscanf returns how many values it converted, so 2 means that both the bias and the rate were
  // found in the expected wording.
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "use --bias %f (gives %lf a minute here", &bias, &claimed), 2);
  // The claimed rate counts kicks, not crossings: 3 in 3 s is 60 a minute, although the same song
  // has 120 beats a minute once the falls are counted too.
  EXPECT_NEAR(claimed, 60.0, 1.0);
  EXPECT_GT(bias, 0.1f) << "above the silence between the kicks";
  // The suggestion is fed back as a user would type it, and must then give one rise and one fall
  // for each kick. std::to_string keeps six decimals, ample for a bias above 0.1.
  const CommandRun again = run("'" + song().string() + "' --multiplier 40 --summary-only --bias " + std::to_string(bias));
  int beats = 0, rising = 0, falling = 0;
  double per_minute = 0;
  const auto line = again.out.find("beats: ");
  ASSERT_NE(line, std::string::npos) << again.out;
  ASSERT_EQ(std::sscanf(again.out.c_str() + line, "beats: %d (%lf a minute): %d rising, %d falling", &beats, &per_minute,
                        &rising, &falling),
            4);
  EXPECT_EQ(rising, 3) << "each kick once";
  EXPECT_EQ(falling, 3);
}

// Scores against known kicks, exactly: the song's kicks at 0.5, 1.25 and 2 s each change the picture
// in the frame on screen as they start (15, 37, 60), from beats raised a frame before.
TEST(BeatsCommand, KnownKicksAreScoredInTheFramesTheVideoShows) {
  // kicks is the whole text of the kicks file, and lines are complete output lines. In the first
  // case the lags are 0, -0.5 and 0 frames, as 1.25 s lies half a frame into frame 37, so the
  // median is 0. In the last, 0.53334 s lies in frame 16 while the picture changes in frame 15,
  // hence -1 frame or -33.3 ms.
  struct Case {
    const char* what;
    const char* kicks;
    std::vector<std::string> lines;
  } cases[] = {
      {"the song's kicks and one it does not hold",
       "0.5\n1.25\n2.0\n2.6\n",
       {"kicks: 4 known; 3 shown within a frame of the kick's frame (0 a frame early, 3 on time, 0 a frame late), 1 missed",
        "beats on no kick: 0 of 6", "median lag: +0.0 ms (+0.00 frames) from a kick to the start of the first frame showing it"}},
      {"a kick left out of the list: its two beats are on no kick",
       "# known kicks\n0.5\n\n2.0\n",
       {"kicks: 2 known; 2 shown within a frame of the kick's frame (0 a frame early, 2 on time, 0 a frame late), 0 missed",
        "beats on no kick: 2 of 6"}},
      {"a kick listed a frame late is shown a frame early",
       "0.53334\n",
       {"kicks: 1 known; 1 shown within a frame of the kick's frame (1 a frame early, 0 on time, 0 a frame late), 0 missed",
        "beats on no kick: 4 of 6", "median lag: -33.3 ms (-1.00 frames) from a kick to the start of the first frame showing it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path kicks = dir() / "song.kicks";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // command reads it. Each case overwrites the same file.
    std::ofstream(kicks) << c.kicks;
    const CommandRun r = run("'" + song().string() + "' --multiplier 40 --bias 10 --summary-only --kicks '" + kicks.string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // Adding the line break to the search makes the line end where the expectation ends, so extra
    // text after it fails.
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
  }
}

TEST(BeatsCommand, AThemesOwnSamplerAndSynchronizersGiveTheSettings) {
  // The package comes from the build directory, so the themes must be built before this test runs.
  const fs::path theme = fs::path(KESTRAVA_BINARY_DIR) / "themes" / "slideshow.pkg";
  const CommandRun r = run("'" + song().string() + "' --summary-only --theme '" + theme.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  // Neither --multiplier nor --bias is given, so these numbers can only come from the theme. The
  // settings go to standard output, and the place they were found goes to standard error.
  EXPECT_NE(r.out.find("multiplier 40 (adaptive level), bias 9, timeStep 0.005"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("slideshow.pkg, templates/SlideshowTheme.json, AudioSpectrum on SlideshowTheme"), std::string::npos)
      << r.err;
  // The adaptive level still beats twice on each of the song's kicks; the flags win over the theme.
  EXPECT_NE(r.out.find("beats: 6 (120.0 a minute): 3 rising, 3 falling"), std::string::npos) << r.out;
  const CommandRun flags = run("'" + song().string() + "' --summary-only --theme '" + theme.string() + "' --multiplier 20 --bias 4");
  // The two flags replace their own values only: the level stays adaptive, as the theme set it.
  EXPECT_NE(flags.out.find("multiplier 20 (adaptive level), bias 4,"), std::string::npos) << flags.out;
}

TEST(BeatsCommand, FromAndToZoomTheFrameLinesAndThePlot) {
  const fs::path kicks = dir() / "zoom.kicks";
  std::ofstream(kicks) << "0.5\n1.25\n2.0\n";
  const fs::path whole = dir() / "whole.png", zoomed = dir() / "zoomed.png";
  const std::string s = "'" + song().string() + "' --multiplier 40 --kicks '" + kicks.string() + "' ";
  const CommandRun r = run(s + "--from 1 --to 1.5 --plot '" + zoomed.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> frames;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    int frame = 0;
    double time = 0;
    // Frame lines are recognised by starting with a whole number and a time; lines that start with
    // words convert nothing. The check for "kicks" drops summary lines that could otherwise pass
    // as frames.
    if (std::sscanf(line.c_str(), "%d %lf", &frame, &time) == 2 && line.find("kicks") == std::string::npos) frames.push_back(frame);
  }
  ASSERT_FALSE(frames.empty()) << r.out;
  // Both ends are included: 1 s × 30 is frame 30 and 1.5 s × 30 is frame 45.
  EXPECT_EQ(frames.front(), 30);
  EXPECT_EQ(frames.back(), 45);
  // The same options without --from and --to, so any difference in the counts below comes from the
  // zoom alone.
  ASSERT_EQ(run(s + "--plot '" + whole.string() + "'").status, 0);
  // Colours of the marks: known kicks green, rising beats orange, falling ones purple.
  auto count = [](const fs::path& png) {
    const auto picture = kestrava::raster::read_png(png);
    std::array<int, 3> n{};
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const auto p = picture.row(y)[x];
        const int cr = static_cast<int>(kestrava::raster::red(p)), cg = static_cast<int>(kestrava::raster::green(p)),
                  cb = static_cast<int>(kestrava::raster::blue(p));
        // The red ranges alone keep the three colours apart: below 60 for green, above 220 for
        // orange, and between 120 and 160 for purple.
        n[0] += cg > 150 && cr < 60 && cb < 90;
        n[1] += cr > 220 && cg > 110 && cg < 170 && cb < 40;
        n[2] += cr > 120 && cr < 160 && cg < 80 && cb > 170;
      }
    return n;
  };
  const auto w = count(whole), z = count(zoomed);
  EXPECT_GT(w[0], 3 * 20) << "three kicks";
  EXPECT_GT(w[1], 3 * 10) << "three rising beats";
  EXPECT_GT(w[2], 3 * 10) << "three falling beats";
  // 1 to 1.5 s holds the second kick alone, drawn wider.
  EXPECT_GT(z[0], 20);
  // One wider mark must still cover fewer pixels than three narrow ones; an equal or larger count
  // would suggest that the other kicks had not been left out.
  EXPECT_LT(z[0], w[0]);
  EXPECT_GT(z[1], 10);
  EXPECT_LT(z[1], w[1]);
}

TEST(BeatsCommand, TheMultiplierDefaultsToThePreviewScenes) {
  const fs::path scenes = dir() / "scenes";
  fs::create_directories(scenes);
  // The preview scene is listed second and its sampler sits on a child object, so taking the first
  // scene or searching only the top level would fail here. The field key must be spelled exactly
  // as the component spells it.
  std::ofstream(scenes / "scene-list.json") << R"({"scenes": ["launch.json", "preview.json"]})";
  std::ofstream(scenes / "launch.json") << R"({"name": "Launch", "objects": []})";
  std::ofstream(scenes / "preview.json")
      << R"({"name": "Preview", "objects": [{"name": "Holder", "children": [{"name": "Level", "components": [
           {"class": "AudioSpectrum", "fields": {"specturmMultipler": 7}}]}]}]})";
  // With no --multiplier the 7 must come from the scene, while the bias of 10 is the command's own
  // default.
  const CommandRun r = run("'" + song().string() + "' --summary-only --scenes '" + scenes.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("multiplier 7, bias 10"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("preview.json, object Holder/Level"), std::string::npos) << r.err;

  // Replacing the file removes the sampler. The command must then stop with an error instead of
  // carrying on with some built-in multiplier.
  std::ofstream(scenes / "preview.json") << R"({"name": "Preview", "objects": []})";
  const CommandRun none = run("'" + song().string() + "' --scenes '" + scenes.string() + "'");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("preview.json: the preview scene has no AudioSpectrum"), std::string::npos) << none.err;
}

TEST(BeatsCommand, BadInputIsNamedWithWhatIsWrong) {
  const fs::path text = dir() / "notes.txt";
  std::ofstream(text) << "not a song at all";
  // A folder with a song's extension exists and has the right ending, so only trying to read it
  // shows that it is no song.
  fs::create_directories(dir() / "folder.mp3");
  const fs::path bad_kicks = dir() / "bad.kicks";
  std::ofstream(bad_kicks) << "0.5\n1.0\n1.5s\n";
  // A valid command line up to here, so whatever a case adds is the one thing wrong with it.
  const std::string s = "'" + song().string() + "' --multiplier 40 ";
  // status tells the two kinds of failure apart: 2 for a command line that makes no sense, 1 for a
  // file or folder that cannot be used. message is a fragment, looked for anywhere in standard
  // error.
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"'" + (dir() / "missing.mp3").string() + "' --multiplier 40", 1, "missing.mp3"},
      {"'" + (dir() / "folder.mp3").string() + "' --multiplier 40", 1, "folder.mp3"},
      {"'" + text.string() + "' --multiplier 40", 1, "notes.txt"},
      {s + "--fps abc", 2, "--fps needs frames a second from 1 to 1000, not \"abc\""},
      {s + "--fps 0", 2, "--fps needs"},
      {s + "--bias nan", 2, "--bias needs"},
      {s + "--multiplier -1", 2, "--multiplier needs"},
      {s + "--beats-per-minute 0", 2, "--beats-per-minute needs"},
      {s + "--plot out.jpg", 2, "name it FILE.png, not \"out.jpg\""},
      {s + "--csv", 2, "--csv needs a value"},
      {s + "--loud", 2, "unknown option \"--loud\""},
      {"--multiplier 40", 2, "name the song to read"},
      {s + "other.mp3", 2, "one song at a time"},
      {s + "--csv '" + (dir() / "no/such/folder/x.csv").string() + "'", 1, "x.csv: cannot be written (no folder"},
      {s + "--kicks '" + bad_kicks.string() + "'", 1, "bad.kicks, line 3: \"1.5s\" is not a time in seconds"},
      {s + "--kicks '" + (dir() / "none.kicks").string() + "'", 1, "none.kicks: "},
      {s + "--from 2 --to 1", 2, "--to must come after --from"},
      {s + "--from -1", 2, "--from needs seconds"},
      {s + "--theme '" + text.string() + "'", 1, "notes.txt: not a theme package"},
      {s + "--theme '" + (dir() / "none.pkg").string() + "'", 1, "none.pkg: cannot be read"},
  };
  for (const Case& c : cases) {
    const CommandRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find("kestrava beats: "), std::string::npos) << c.args;
  }
  EXPECT_FALSE(fs::exists(dir() / "no")) << "nothing is created for a refused output";
}

TEST(BeatsCommand, HelpShowsTheOptionsAndAnExample) {
  // Asking for help needs no song, counts as success and prints to standard output, unlike the
  // refusals above.
  const CommandRun help = run_kestrava({"beats", "--help"});
  const std::string& out = help.out;
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"--multiplier", "--bias", "--fps", "--csv", "--plot", "--beats-per-minute", "example: kestrava beats"})
    EXPECT_NE(out.find(word), std::string::npos) << word;
}

}  // namespace
