#include "engine/recorder/timeline.h"

#include <gtest/gtest.h>

namespace kestrava::recorder {
namespace {

TEST(Timeline, RatesFromFloatingFrameRates) {
  struct Case {
    double fps;
    std::int64_t num, den;
  };
  for (const Case& c : {Case{30.0, 30, 1}, Case{60.0, 60, 1}, Case{29.97, 30000, 1001}, Case{23.976, 24000, 1001},
                        Case{12.5, 12500, 1000}}) {
    const Rate r = rate_from_double(c.fps);
    EXPECT_EQ(r.num, c.num) << c.fps;
    EXPECT_EQ(r.den, c.den) << c.fps;
  }
}

TEST(Timeline, SlotsRoundToTheNearestFrame) {
  const Rate r{30, 1};
  struct Case {
    std::int64_t ns, slot;
  };
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{16'000'000, 0}, Case{17'000'000, 1}, Case{33'333'333, 1},
                        Case{1'000'000'000, 30}, Case{3600LL * 1'000'000'000, 108000}}) {
    EXPECT_EQ(slot_at(c.ns, r), c.slot) << c.ns;
  }
  // Frame n sits at n / rate, and reading it back gives n again, far into a long recording.
  for (std::int64_t n : {0LL, 1LL, 29LL, 30LL, 107'999LL, 10'000'000LL}) EXPECT_EQ(slot_at(time_of_slot(n, r), r), n);
  EXPECT_EQ(time_of_slot(1, r), 33'333'333);
  EXPECT_EQ(time_of_slot(3, {30000, 1001}), 100'100'000);
}

TEST(Timeline, VideoSlotsDropEarlyFramesAndLeaveGapsForLateOnes) {
  VideoSlots slots({30, 1});
  EXPECT_EQ(slots.claim(0), 0);
  slots.commit(0);
  EXPECT_EQ(slots.claim(10'000'000), -1);  // same slot as frame 0: dropped
  EXPECT_EQ(slots.claim(33'000'000), 1);
  slots.commit(1);
  EXPECT_EQ(slots.claim(134'000'000), 4);  // slots 2 and 3 are left for the encoder to fill
  slots.commit(4);
  EXPECT_EQ(slots.next_free(), 5);
  EXPECT_EQ(slots.claim(100'000'000), -1);  // a frame from the past
}

TEST(Timeline, SilenceOnlyForGapsLongerThanTheTolerance) {
  const std::int64_t rate = 48000, tolerance = 1600;
  EXPECT_EQ(silence_before_block(0, 0, rate, tolerance), 0);
  EXPECT_EQ(silence_before_block(1'000'000'000 / 30, 1600, rate, tolerance), 0);  // exactly contiguous
  EXPECT_EQ(silence_before_block(40'000'000, 1600, rate, tolerance), 0);           // jitter within a frame
  EXPECT_EQ(silence_before_block(1'000'000'000, 1600, rate, tolerance), 46400);    // a real gap
  EXPECT_EQ(silence_before_block(0, 48000, rate, tolerance), 0);                   // behind: no silence
}

}  // namespace
}  // namespace kestrava::recorder
