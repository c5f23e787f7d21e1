// What a step that catches every failure does with what it caught: failures are logged with the
// step's name and stay caught; broken invariants go on to the caller.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/log.h"
#include "host/caught_failure.h"
#include "platform/android_bridge.h"

namespace kestrava {
namespace {

TEST(CaughtFailure, FailuresAreLoggedAndBrokenInvariantsPassOn) {
  struct Case {
    const char* what;
    std::function<void()> fail;
    bool passes_on;
    std::string line;  // logged, when caught
  };
  const Case cases[] = {
      {"a runtime failure", [] { throw std::runtime_error("no song"); }, false, "pauseAudio ended early: no song"},
      {"a host call", [] { throw android::BridgeError("host is busy"); }, false, "pauseAudio ended early: host is busy"},
      {"no std::exception", [] { throw 42; }, false, "pauseAudio ended early: a failure that is no std::exception"},
      {"a logic error", [] { throw std::logic_error("index past the end"); }, true, ""},
      {"an out-of-range access", [] { (void)std::vector<int>{}.at(3); }, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    bool passed_on = false;
    try {
      try {
        c.fail();
      } catch (...) {
        log_caught_failure("pauseAudio");
      }
    } catch (const std::logic_error&) {
      passed_on = true;
    }
    EXPECT_EQ(passed_on, c.passes_on);
    if (c.passes_on)
      EXPECT_TRUE(log.lines().empty());
    else
      EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

}  // namespace
}  // namespace kestrava
