/*
 * Gives the host command the core's class list, unchanged.
 */
#include "app/host_classes.h"

#include "app/core_classes.h"

namespace kestrava::app {

std::vector<engine::ClassRegistration> host_class_registrations() { return core_class_registrations(); }

}  // namespace kestrava::app
