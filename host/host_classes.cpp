/*
 * Gathers the per-class registrations; a further component class in host/ needs its own call here.
 */
#include "host/host_classes.h"

#include "host/logger_helper.h"
#include "host/package_manager.h"
#include "host/show_toast.h"

namespace kestrava {

void register_host_classes() {
  register_logger_helper_class();
  register_package_manager_class();
  register_show_toast_class();
}

}  // namespace kestrava
