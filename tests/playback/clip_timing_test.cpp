/*
 * Checks the totals, display text and messages that compute_clip_timing produces from a
 * ClipTimingInput. The tests start from worked_example or a bare input, change the fields they are
 * about, and collect both message sinks in a Captured, so that returned values and messages can be
 * compared. The expected total is the sum of the clips, minus the first clip, plus the display
 * times walked, minus the third clip, or minus the second when photos outnumber slots.
 */
#include <gtest/gtest.h>

#include "playback/clip_timing.h"

namespace kestrava {
namespace {

struct Captured {
  std::vector<std::string> log, report;
  // The lambdas capture this, so the Captured must stay in place and outlive the calls that use
  // its sinks.
  ClipTimingSinks sinks() {
    return {[this](const std::string& s) { log.push_back(s); }, [this](const std::string& s) { report.push_back(s); }};
  }
};

ClipTimingInput worked_example(int photos, bool selected) {
  ClipTimingInput in;
  in.clip_lengths = {10.0f, 2.0f, 3.0f};
  in.imgLength = {4, 4, 4};
  in.photo_count = photos;
  in.slot_count = 3;
  in.isImageSelect = selected;
  return in;
}

TEST(ClipTiming, WorkedExamples) {
  struct Case {
    int photos;
    bool selected;
    float total;
    const char* display;
    const char* walk_line;
  };
  // The clips 10 + 2 + 3 less the first leave 5. Three photos add 12 and drop 3, giving 14; five
  // reuse display times to add 20 and drop 2, giving 23. Without a selection the three slots are
  // walked instead.
  const Case cases[] = {
      {3, true, 14, "00:14", "IF Image same : 3"},
      {5, true, 23, "00:23", "IF Image Greater :2"},
      {0, false, 14, "00:14", "IF Image not select"},
  };
  for (const Case& c : cases) {
    Captured cap;
    ClipTimingResult r = compute_clip_timing(worked_example(c.photos, c.selected), cap.sinks());
    EXPECT_FLOAT_EQ(r.TotalTime, c.total) << c.photos;
    EXPECT_EQ(r.display, c.display);
    EXPECT_NE(std::find(cap.log.begin(), cap.log.end(), c.walk_line), cap.log.end()) << c.walk_line;
  }
}

TEST(ClipTiming, WrapLinesOfTheWalk) {
  Captured cap;
  compute_clip_timing(worked_example(3, true), cap.sinks());
  // The cursor wraps at position N - 1.
  EXPECT_EQ(std::count(cap.log.begin(), cap.log.end(), "aavyo2"), 1);
  Captured greater;
  ClipTimingResult r = compute_clip_timing(worked_example(7, true), greater.sinks());
  // Seven photos over three display times: wraps after positions 2 and 5.
  EXPECT_EQ(std::count(greater.log.begin(), greater.log.end(), "aavyo2"), 1);
  EXPECT_EQ(std::count(greater.log.begin(), greater.log.end(), "aavyo5"), 1);
  // Seven steps over three display times leave the cursor at 7 mod 3 = 1.
  EXPECT_EQ(r.initilizeIndex, 1);
  EXPECT_FLOAT_EQ(r.TotalTime, 15 - 10 + 28 - 2);
}

TEST(ClipTiming, DisplayTextRoundsEachPart) {
  struct Case {
    float total;
    const char* display;
    float minutes;
  };
  // 59.6 seconds print as 60; 75 seconds are 01:15.
  for (Case c : {Case{59.6f, "00:60", 0}, Case{75, "01:15", 1}, Case{0, "00:00", 0}, Case{600.5f, "10:01", 10}}) {
    ClipTimingInput in;
    // Zero-length clips add nothing, so the seeded TotalTime reaches the display text unchanged.
    // Half a second rounds up: 600.5 prints as 10:01.
    in.clip_lengths = {0.0f, 0.0f, 0.0f};
    in.TotalTime = c.total;
    Captured cap;
    ClipTimingResult r = compute_clip_timing(in, cap.sinks());
    EXPECT_EQ(r.display, c.display) << c.total;
    EXPECT_FLOAT_EQ(r.minutes, c.minutes);
  }
}

TEST(ClipTiming, WithoutTheAnimatorNoClipCountsButTheFirstThreeStillHaveRoles) {
  ClipTimingInput in = worked_example(0, false);
  in.animator_ready = false;
  Captured cap;
  ClipTimingResult r = compute_clip_timing(in, cap.sinks());
  EXPECT_EQ(std::count(cap.report.begin(), cap.report.end(), "Anim  : 3"), 3);
  EXPECT_FLOAT_EQ(r.TotalTime, 0 - 10 + 12 - 3);
}

TEST(ClipTiming, MissingClipsAreReportedAndCountAsZero) {
  ClipTimingInput in = worked_example(3, true);
  in.clip_lengths = {10.0f, std::nullopt, 3.0f, std::nullopt};
  Captured cap;
  ClipTimingResult r = compute_clip_timing(in, cap.sinks());
  // The number in the message is the length of the clip list, 4; the two matches are its two empty
  // entries.
  EXPECT_EQ(std::count(cap.report.begin(), cap.report.end(), "Anim  : 4"), 2);
  EXPECT_FLOAT_EQ(r.TotalTime, 13 - 10 + 12 - 3);

  ClipTimingInput short_theme = worked_example(0, false);
  short_theme.clip_lengths = {10.0f};
  Captured cap2;
  r = compute_clip_timing(short_theme, cap2.sinks());
  EXPECT_FLOAT_EQ(r.TotalTime, 10 - 10 + 12 - 0);
}

TEST(ClipTiming, WalksNeverReadPastTheDisplayTimes) {
  struct Case {
    int photos;
    bool selected;
    std::vector<float> times;
    const char* message;
    float sum;
    float drop;
  };
  // One display time for three slots: the cursor wraps once at position 0 and then runs out.
  const Case cases[] = {
      {3, true, {4}, "image Length : 1", 8, 3},
      {0, false, {4}, "image Length : 1", 8, 3},
      {5, true, {}, "Else image Length : 0", 0, 2},
  };
  for (const Case& c : cases) {
    ClipTimingInput in = worked_example(c.photos, c.selected);
    // With a single time of 4, positions 0 and 1 both read it, the second after the wrap, for a
    // sum of 8. At position 2 the cursor is 1, past the end, so the walk reports and stops.
    in.imgLength = c.times;
    Captured cap;
    ClipTimingResult r = compute_clip_timing(in, cap.sinks());
    EXPECT_NE(std::find(cap.report.begin(), cap.report.end(), c.message), cap.report.end()) << c.message;
    EXPECT_FLOAT_EQ(r.TotalTime, 15 - 10 + c.sum - c.drop) << c.message;
  }
}

}  // namespace
}  // namespace kestrava
