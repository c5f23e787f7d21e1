#pragma once
// The core's class registrations, one per core folder, in the order the engine runs them. app/
// sees both sides: it hands these to the engine's start-up (the engine never includes the core).
// Test executables that need the core's classes take them from here too.
#include <vector>

#include "beat/beat_classes.h"
#include "capture/capture_classes.h"
#include "effects/effects_classes.h"
#include "engine/startup/engine.h"
#include "host/host_classes.h"
#include "playback/playback_classes.h"
#include "shell/shell_classes.h"
#include "theme/theme_classes.h"

namespace kestrava::app {

inline std::vector<engine::ClassRegistration> core_class_registrations() {
  return {register_host_classes, register_shell_classes, register_theme_classes, register_playback_classes,
          register_beat_classes, register_capture_classes, register_effects_classes};
}

}  // namespace kestrava::app
