#pragma once
// Engine options with the core's classes, for test executables that link kestrava_core: the same
// registrations `kestrava` hands to the engine (app/core_classes.h).
#include "app/core_classes.h"
#include "tests/support/test_engine.h"

namespace kestrava::testing {

inline engine::EngineOptions core_engine_options() {
  engine::EngineOptions options = test_engine_options();
  options.class_registrations = app::core_class_registrations();
  return options;
}

}  // namespace kestrava::testing
