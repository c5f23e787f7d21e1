#pragma once
// The size and bit rate of an exported video. Themes are made for 720 x 1280, and every video has
// that size unless the user asks for another (`kestrava render --size`, `kestrava host
// --video-size`): it is then drawn at that size rather than scaled up afterwards.
#include <optional>
#include <string>
#include <string_view>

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

// The size a video asked to have that screen's size records at: the screen's own when it is a
// video size at least the reference size on both sides, else the reference size (smaller or odd
// screens are scaled to it, as they always were).
VideoSize video_size_for_screen(int screen_width, int screen_height);

// The reference bit rate scaled with the pixel count, so that a larger video keeps its quality.
int video_bit_rate_for(VideoSize size);

// The bit rates a user may ask for, in bits per second: below, a video is a blur; above, H.264's
// highest level refuses it.
inline constexpr int kMinBitRate = 100'000;
inline constexpr int kMaxBitRate = 240'000'000;

// "1080x1920" (or "1080X1920") into `out` when it is a video size; else why not, naming the text.
std::optional<std::string> video_size_from_text(std::string_view text, VideoSize& out);

// Bits per second: "8000000", "8000k", "8M", "12.5M" (k and M are 1000 and 1,000,000), from
// kMinBitRate to kMaxBitRate, into `out`; else why not, naming the text.
std::optional<std::string> bit_rate_from_text(std::string_view text, int& out);

}  // namespace kestrava
