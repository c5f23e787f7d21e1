#pragma once
// The songs of a generated song set folder (NAME.wav beside NAME.kicks), in name order.
#include <algorithm>
#include <filesystem>
#include <vector>

namespace kestrava::bench {

inline std::vector<std::filesystem::path> song_set_wavs(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> songs;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".wav") songs.push_back(e.path());
  std::sort(songs.begin(), songs.end());
  return songs;
}

}  // namespace kestrava::bench
