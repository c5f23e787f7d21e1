#pragma once
// The size and bit rate of an exported video. Themes are made for 720 x 1280; a larger screen (or
// `kestrava render --size`) records at its own size, drawn there rather than scaled up afterwards.
#include <optional>
#include <string>

namespace kestrava {

struct VideoSize {
  int width = 720;
  int height = 1280;
  friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

inline constexpr VideoSize kReferenceVideoSize{720, 1280};
// 4K portrait: beyond it a frame costs more memory and time than any phone plays back.
inline constexpr VideoSize kLargestVideoSize{2160, 3840};
// The recorder's bit rate at the reference size, in bits per second.
inline constexpr int kReferenceVideoBitRate = 5'909'760;

// Why a video cannot have that size (H.264 4:2:0 needs even sides; the bounds above), or none.
std::optional<std::string> video_size_problem(int width, int height);

// The size a screen of that size records at: its own when it is a video size at least the
// reference size on both sides, else the reference size (smaller or odd screens are scaled to it,
// as they always were).
VideoSize video_size_for_screen(int screen_width, int screen_height);

// The reference bit rate scaled with the pixel count, so that a larger video keeps its quality.
int video_bit_rate_for(VideoSize size);

}  // namespace kestrava
