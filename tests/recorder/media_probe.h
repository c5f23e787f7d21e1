#pragma once
// Looking at a written video from outside, as a player would: ffprobe's JSON, the MP4's top-level
// boxes, decoded pictures and the audio level through the ffmpeg command.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrava::recorder::testing {

// stdout of a shell command; fails the calling test when it cannot run.
std::string run_command(const std::string& command, int* exit_code = nullptr);
std::string shell_quote(const std::string& text);

// ffprobe -show_streams -show_format -count_frames, parsed.
nlohmann::json probe(const std::string& path);
const nlohmann::json* stream_of_type(const nlohmann::json& probed, const std::string& type);

// Types of the file's top-level boxes, in order ("ftyp", "moov", "mdat", ...).
std::vector<std::string> top_level_boxes(const std::string& path);

// Decoded frame `index` as packed RGB24, width * height * 3 bytes.
std::vector<std::uint8_t> decoded_rgb_frame(const std::string& path, int index, int width, int height);
// Several frames in one decoding pass, in increasing index order.
std::vector<std::vector<std::uint8_t>> decoded_rgb_frames(const std::string& path, const std::vector<int>& indices,
                                                          int width, int height);

// Mean level of the audio track in dB (ffmpeg's volumedetect); -1000 when none could be read.
double mean_volume_db(const std::string& path);
// The audio track decoded to mono float samples at `rate` Hz (empty when there is none).
std::vector<float> decoded_mono_audio(const std::string& path, int rate);
// Root mean square of samples [from, to) of `samples`, clamped to its size (0 when empty).
double rms_between(const std::vector<float>& samples, std::size_t from, std::size_t to);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> entries() const;  // names of what is inside, sorted

 private:
  std::string path_;
};

}  // namespace kestrava::recorder::testing
