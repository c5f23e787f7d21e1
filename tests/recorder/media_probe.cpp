/*
 * Runs ffprobe and ffmpeg through the shell and turns what they print or write into values that
 * tests can compare; the MP4 box list is instead read straight from the file's bytes. Paths go
 * through shell_quote and commands through run_command, which hands the exit code to a caller that
 * asks for it and otherwise reports a nonzero one as a test failure. Pictures come back over the
 * command's stdout, while audio passes through a file in a TempFolder that is gone when the call
 * returns.
 */
#include "media_probe.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace kestrava::recorder::testing {

namespace fs = std::filesystem;

// Single quotes stop the shell from expanding anything inside. A quote in the text closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run_command(const std::string& command, int* exit_code) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run: " << command;
    return out;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // A command killed by a signal has no exit status; -1 keeps it from passing for success.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (exit_code) {
    *exit_code = code;
  } else if (code != 0) {
    ADD_FAILURE() << "command failed (" << code << "): " << command;
  }
  return out;
}

nlohmann::json probe(const std::string& path) {
  const std::string out = run_command("ffprobe -v error -count_frames -show_streams -show_format -of json " +
                                      shell_quote(path));
  // With exceptions turned off, output that is not JSON gives a discarded value, in which
  // stream_of_type finds no streams and returns null.
  return nlohmann::json::parse(out, nullptr, false);
}

// The result points into `probed`, so that must outlive it.
const nlohmann::json* stream_of_type(const nlohmann::json& probed, const std::string& type) {
  if (!probed.contains("streams")) return nullptr;
  for (const auto& s : probed["streams"])
    if (s.value("codec_type", "") == type) return &s;
  return nullptr;
}

std::vector<std::string> top_level_boxes(const std::string& path) {
  std::vector<std::string> types;
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::uint64_t end = static_cast<std::uint64_t>(in.tellg());
  std::uint64_t at = 0;
  while (at + 8 <= end) {
    in.seekg(static_cast<std::streamoff>(at));
    unsigned char head[16];
    in.read(reinterpret_cast<char*>(head), 8);
    std::uint64_t size = (std::uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    types.emplace_back(reinterpret_cast<char*>(head + 4), 4);
    if (size == 1) {  // 64-bit size follows
      in.read(reinterpret_cast<char*>(head + 8), 8);
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
    } else if (size == 0) {
      size = end - at;
    }
    // A size smaller than the header itself would leave the walk inside the same box. Its type is
    // already in the list.
    if (size < 8) break;
    at += size;
  }
  return types;
}

std::vector<std::vector<std::uint8_t>> decoded_rgb_frames(const std::string& path, const std::vector<int>& indices,
                                                          int width, int height) {
  // Indices 0 and 5 give select=eq(n\,0)+eq(n\,5), which is nonzero for either frame. The
  // backslash keeps the comma from ending the filter.
  std::string filter = "select=";
  for (std::size_t i = 0; i < indices.size(); ++i)
    filter += (i ? "+" : "") + std::string("eq(n\\,") + std::to_string(indices[i]) + ")";
  const std::string out = run_command("ffmpeg -v error -i " + shell_quote(path) + " -vf " + shell_quote(filter) +
                                      " -vsync 0 -f rawvideo -pix_fmt rgb24 -");
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  EXPECT_EQ(out.size(), size * indices.size()) << "frames of " << path;
  std::vector<std::vector<std::uint8_t>> frames;
  // Frames come out in decoding order, whatever the order of `indices`, and an incomplete last one
  // is dropped.
  for (std::size_t at = 0; at + size <= out.size(); at += size) frames.emplace_back(out.begin() + at, out.begin() + at + size);
  return frames;
}

std::vector<std::uint8_t> decoded_rgb_frame(const std::string& path, int index, int width, int height) {
  auto frames = decoded_rgb_frames(path, {index}, width, height);
  return frames.empty() ? std::vector<std::uint8_t>{} : frames[0];
}

double mean_volume_db(const std::string& path) {
  int code = 0;
  // volumedetect reports through ffmpeg's log on stderr, hence the redirect and no lowered log
  // level.
  const std::string out = run_command("ffmpeg -hide_banner -nostats -i " + shell_quote(path) +
                                          " -map 0:a:0 -af volumedetect -f null - 2>&1",
                                      &code);
  std::smatch m;
  static const std::regex pattern("mean_volume: (-?[0-9.]+) dB");
  if (code != 0 || !std::regex_search(out, m, pattern)) return -1000.0;
  return std::stod(m[1]);
}

std::vector<float> decoded_mono_audio(const std::string& path, int rate) {
  TempFolder f;
  int code = 0;
  // Taking the exit code keeps a file without audio from failing the test; the result is then
  // empty.
  run_command("ffmpeg -v error -y -i " + shell_quote(path) + " -vn -ac 1 -ar " + std::to_string(rate) + " -f f32le " +
                  shell_quote(f.file("a.raw")) + " 2>&1",
              &code);
  std::ifstream in(f.file("a.raw"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<float> s(bytes.size() / sizeof(float));
  std::memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
  return s;
}

double rms_between(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  to = std::min(to, samples.size());
  // An empty range would otherwise divide by zero.
  if (from >= to) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TempFolder::TempFolder() {
  // mkdtemp fills in the X characters in place, so `pattern` then holds the real name.
  std::string pattern = (fs::temp_directory_path() / "kestrava-recorder-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // A folder that lost its write permission could not be emptied, so the owner's rights come back
  // first. The error code keeps the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<std::string> TempFolder::entries() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kestrava::recorder::testing
