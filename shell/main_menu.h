#pragma once
// The preview scene shell: the first-time loading panel, the replay panel, the back key.
#include "platform/ref.h"
#include "platform/scene.h"

namespace kestrava {

class MainMenu : public Component {
 public:
  static Ref<MainMenu> instance;

  Ref<SceneObject> replayPanel;
  Ref<SceneObject> firstTimeLoading;

  void on_create() override;
  void on_start() override;
  void on_update() override;

  void OnReplayClick();

  // The current shell's panels; nothing while no preview shell is loaded.
  static void show_replay_panel(bool shown);
  static void show_first_time_loading(bool shown);
};

// Registers the component class of this file; host/host_classes.cpp runs it.
void register_main_menu_class();

}  // namespace kestrava
