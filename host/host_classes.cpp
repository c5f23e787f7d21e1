#include "host/host_classes.h"

#include "host/logger_helper.h"
#include "host/main_menu.h"
#include "host/music_manager.h"
#include "host/package_manager.h"
#include "host/show_toast.h"
#include "host/splash_screen.h"

namespace kestrava {

void register_host_classes() {
  register_logger_helper_class();
  register_main_menu_class();
  register_music_manager_class();
  register_package_manager_class();
  register_show_toast_class();
  register_splash_screen_classes();
}

}  // namespace kestrava
