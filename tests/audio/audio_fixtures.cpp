/*
 * Makes and measures sound for the audio tests: encodes sines with ffmpeg into a temporary folder,
 * moves raw bytes to and from files, and estimates the frequency and level of interleaved samples.
 * The folder lives as long as a function-local static, and files made in it are reused by name.
 */
#include "tests/audio/audio_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrava::audio::test {

namespace {
// The process id in the name keeps test processes running side by side out of each other's files.
struct FixtureDir {
  std::filesystem::path path;
  FixtureDir() {
    path = std::filesystem::temp_directory_path() / ("kestrava-audio-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~FixtureDir() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::filesystem::path& fixture_dir() {
  static FixtureDir dir;
  return dir.path;
}

std::filesystem::path make_tone_file(const std::string& name, const std::string& codec_args, double frequency,
                                     double seconds, int rate, int channels) {
  const auto out = fixture_dir() / name;
  // Reuse goes by name alone, so a different codec, frequency or length needs a different file
  // name.
  if (std::filesystem::exists(out)) return out;
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"sine=frequency=" << frequency
      << ":duration=" << seconds << ":sample_rate=" << rate << "\" -ac " << channels << " " << codec_args
      << " '" << out.string() << "' 2>'" << (fixture_dir() / (name + ".log")).string() << "'";
  const int rc = std::system(cmd.str().c_str());
  EXPECT_EQ(rc, 0) << "could not make the fixture " << name << " with: " << cmd.str();
  return out;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Counts the periods between the first and last rising crossing. Crossings at frames 480, 960 and
// 1440 at 48000 Hz are 2 periods in 960 frames, so 100 Hz. Fewer than two crossings span no period
// and give 0.
double zero_crossing_frequency(const std::vector<float>& s, int channels, int rate) {
  const std::size_t frames = s.size() / static_cast<std::size_t>(channels);
  long first = -1, last = -1, crossings = 0;
  for (std::size_t i = 1; i < frames; ++i) {
    if (s[(i - 1) * channels] < 0 && s[i * channels] >= 0) {
      if (first < 0) first = static_cast<long>(i);
      last = static_cast<long>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

// Measures channel 0 only. The caller keeps first_frame + frames inside the buffer and frames
// above 0.
double rms(const std::vector<float>& s, int channels, std::size_t first_frame, std::size_t frames) {
  double sum = 0;
  for (std::size_t i = first_frame; i < first_frame + frames; ++i) sum += double(s[i * channels]) * s[i * channels];
  return std::sqrt(sum / static_cast<double>(frames));
}

}  // namespace kestrava::audio::test
