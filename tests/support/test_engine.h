#pragma once
// How a test starts the engine: a TestEngine as the fixture's first member. It starts the engine
// (engine/startup) when the fixture is made, before SetUp, and stops it when the fixture goes,
// after TearDown; restart() begins a new run (between the cases of a table, say).
//
//   class MyTest : public ::testing::Test {
//    protected:
//     testing::TestEngine engine_;  // or engine_{options} for other options
//   };
//
// Tests that need the core's classes pass testing::core_engine_options() (tests/support/core_engine.h).
#include <optional>
#include <utility>

#include "engine/startup/engine.h"

namespace kestrava::testing {

// A fixed-step desktop run with no scenes, no stored settings and no sound device.
inline engine::EngineOptions test_engine_options() { return {}; }

class TestEngine {
 public:
  explicit TestEngine(engine::EngineOptions options = test_engine_options()) : options_(std::move(options)) {
    engine_.emplace(options_);
  }
  // Stops the engine and starts a fresh one with the same options.
  void restart() {
    engine_.reset();
    engine_.emplace(options_);
  }
  void stop() { engine_.reset(); }
  const engine::EngineOptions& options() const { return options_; }

 private:
  engine::EngineOptions options_;
  std::optional<engine::Engine> engine_;
};

}  // namespace kestrava::testing
