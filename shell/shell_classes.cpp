/*
 * Chains the registration functions of the shell's three sources, so one call covers their
 * classes.
 */
#include "shell/shell_classes.h"

#include "shell/main_menu.h"
#include "shell/music_manager.h"
#include "shell/splash_screen.h"

namespace kestrava {

void register_shell_classes() {
  register_main_menu_class();
  register_music_manager_class();
  register_splash_screen_classes();
}

}  // namespace kestrava
