// The sample slideshow in the preview, with its song, as a host drives it: its beat-driven glow and
// sparkle speed rise on the frames that hear the song's kicks, and never rise anywhere else.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tests/preview/preview_support.h"

namespace kestrava::testing {
namespace {

// themes/make-assets.sh: the slideshow's song has a kick on every beat at 120 a minute, from 0 s.
constexpr double kKickEvery = 0.5;
constexpr int kFrames = 100;  // about three seconds of song
// A kick's sound: its rising and falling crossings lie within 250 ms (and a frame) of its start.
constexpr int kKickFrames = 9;

struct Sample {
  double song_time;  // what has been mixed by the end of the frame
  double glow;       // Light.intensity, driven by AddInSynchronizeLight
  double sparkle_speed;
};

TEST(BeatSync, TheSlideshowsGlowAndSparklesRiseOnItsKicksAndNowhereElse) {
  HostDriver host = app();
  reach_preview(host);
  ASSERT_TRUE(host.send(load_theme(description(kSlideshow))).ok());
  const std::string stage = "Canvas/SlideshowTheme/Stage/";
  std::vector<Sample> s;  // from the theme's first frame
  for (int f = 0; f < kFrames + 60 && static_cast<int>(s.size()) < kFrames; ++f) {
    ASSERT_TRUE(host.send(frames(1)).ok());
    HostReply glow = host.send(get(stage + "Glow", "Light", "intensity"));
    if (!glow.ok()) {
      ASSERT_TRUE(s.empty()) << "the theme went away: " << glow.error();
      continue;  // the package is still loading
    }
    const Json main = value_of(host, get(stage + "Sparkles", "ParticleSystem", "main"));
    const double song = value_of(host, get("MusicManager", "AudioSource", "time")).get<double>();
    s.push_back({song, glow.reply["value"].get<double>(), main["simulationSpeed"].get<double>()});
  }
  ASSERT_EQ(static_cast<int>(s.size()), kFrames) << "the theme never appeared";

  // The frame on screen while kick k plays: the first whose audio pass mixed past it.
  std::vector<std::size_t> heard;
  for (int k = 1;; ++k) {  // kick 0 starts with the theme, before the synchronizers' first frame
    const double t = k * kKickEvery;
    std::optional<std::size_t> first;
    for (std::size_t i = 1; i < s.size(); ++i)
      if (s[i].song_time > t + 1e-4) {
        first = i;
        break;
      }
    if (!first) break;
    heard.push_back(*first);
  }
  ASSERT_GE(heard.size(), 5u) << "the song did not play";

  auto rises = [](double before, double after) { return after > before + 1e-4; };
  for (std::size_t n : heard) {
    if (n + 1 >= s.size()) continue;  // its rise would come after the last sample
    SCOPED_TRACE("kick heard on frame " + std::to_string(n) + " of the theme");
    // The picture changes in the frame that plays the kick, or at the latest in the next.
    const bool glow_up = (rises(s[n - 1].glow, s[n].glow) && s[n].glow > 0.79) || (rises(s[n].glow, s[n + 1].glow) && s[n + 1].glow > 0.79);
    EXPECT_TRUE(glow_up) << s[n - 1].glow << " -> " << s[n].glow << " -> " << s[n + 1].glow;
    const bool speed_up = (rises(s[n - 1].sparkle_speed, s[n].sparkle_speed) && s[n].sparkle_speed > 2.49) ||
                          (rises(s[n].sparkle_speed, s[n + 1].sparkle_speed) && s[n + 1].sparkle_speed > 2.49);
    EXPECT_TRUE(speed_up) << s[n - 1].sparkle_speed << " -> " << s[n].sparkle_speed << " -> " << s[n + 1].sparkle_speed;
  }
  // Away from the kicks both only settle back toward their rest values.
  const std::size_t from = heard.front();
  for (std::size_t i = from; i < s.size(); ++i) {
    bool near_kick = false;
    for (std::size_t n : heard) near_kick = near_kick || (i >= n && i <= n + kKickFrames);
    if (near_kick) continue;
    EXPECT_FALSE(rises(s[i - 1].glow, s[i].glow)) << "frame " << i << ": " << s[i - 1].glow << " -> " << s[i].glow;
    EXPECT_FALSE(rises(s[i - 1].sparkle_speed, s[i].sparkle_speed)) << "frame " << i;
  }
  // And they do settle: between kicks the glow falls most of the way back to its rest value.
  const std::size_t before_next = heard[1] - 1;
  EXPECT_LT(s[before_next].glow, 0.3) << "glow just before the second checked kick";
}

}  // namespace
}  // namespace kestrava::testing
