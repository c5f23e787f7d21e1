// The numbers of the rendering progress: the 16-bit length, the whole percentage and its text in
// the device's number format.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/progress_numbers.h"
#include "engine/startup/engine.h"
#include "platform/app.h"
#include "tests/support/test_engine.h"

namespace kestrava::testing {
namespace {

// Checks the number helpers behind the rendering progress: rounding a length in seconds to 16
// bits, turning a fraction into a whole percentage, and writing that percentage in the device's
// format. The two roundings differ on halves, to even for the length and away from zero for the
// percentage. Both throw std::overflow_error for infinity and NaN. Only the text depends on a
// running engine, which supplies the locale.
TEST(ProgressNumbers, TheLengthRoundsToTheNearestWholeSecondHalvesToEven) {
  struct Case {
    float seconds;
    int whole;
  };
  for (Case c : {Case{0, 0}, Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{3.5f, 4}, Case{2.49f, 2},
                 Case{2.51f, 3}, Case{-0.5f, 0}, Case{-1.5f, -2}, Case{-2.5f, -2}, Case{32767.0f, 32767},
                 Case{-32768.0f, -32768}, Case{-32768.5f, -32768}, Case{59.6f, 60}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(whole_seconds_16(c.seconds), c.whole);
  }
  // The range is judged after rounding: 32767.5 goes to the even 32768 and no longer fits, while
  // -32768.5 above goes to -32768 and does.
  for (float bad : {32767.5f, 32768.0f, -32769.0f, 1e10f, -1e10f, std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(whole_seconds_16(bad), std::overflow_error);
  }
}

TEST(ProgressNumbers, TheWholePercentageRoundsHalvesAwayFromZero) {
  struct Case {
    float fraction;
    long long whole;
  };
  // 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true halves and go to 13 and 38.
  for (Case c : {Case{0, 0}, Case{0.45f, 45}, Case{0.125f, 13}, Case{0.375f, 38}, Case{0.994f, 99},
                 // As floats 0.995 lies just above the half and 0.005 just below: the true value decides.
                 Case{0.995f, 100}, Case{0.005f, 0}, Case{1, 100}, Case{-0.125f, -13}}) {
    SCOPED_TRACE(c.fraction);
    EXPECT_EQ(whole_percent(c.fraction), c.whole);
  }
  EXPECT_THROW(whole_percent(std::numeric_limits<float>::infinity()), std::overflow_error);
  EXPECT_THROW(whole_percent(std::numeric_limits<float>::quiet_NaN()), std::overflow_error);
}

TEST(ProgressNumbers, ThePercentTextFollowsTheDevicesLanguage) {
  struct Case {
    const char* locale;
    float fraction;
    const char* text;
  };
  for (Case c : {Case{"en-US", 0.45f, "45%"}, Case{"fr-FR", 0.45f, "45 %"}, Case{"de-DE", 0.45f, "45 %"},
                 Case{"de-CH", 0.45f, "45%"}, Case{"sv-SE", 1.0f, "100 %"}, Case{"tr-TR", 0.07f, "%7"},
                 Case{"it-IT", 0.45f, "45%"}, Case{"hi-IN", 0.45f, "45%"}, Case{"xx-YY", 0.45f, "45%"},
                 Case{"en-US", 0.0f, "0%"}, Case{"fr-FR", -0.5f, "-50 %"}}) {
    SCOPED_TRACE(c.locale);
    engine::EngineOptions options = test_engine_options();
    options.locale = c.locale;
    // The locale is read from the options, so they are filled in before the engine is built, and
    // each row gets its own.
    TestEngine engine(options);
    EXPECT_EQ(application::locale(), c.locale);
    EXPECT_EQ(percent_text_of(c.fraction), c.text);
  }
}

}  // namespace
}  // namespace kestrava::testing
