#pragma once
// The classes `kestrava host` registers: the core's (app/core_classes.h). The host probe build of
// the tests links its own definition, which adds its probe component.
#include <vector>

#include "engine/startup/engine.h"

namespace kestrava::app {

std::vector<engine::ClassRegistration> host_class_registrations();

}  // namespace kestrava::app
