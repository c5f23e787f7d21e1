#pragma once
// The theme state: the one component that lives for the whole run and carries the theme template,
// its song, the package while one is held, the user's photos and the kind of theme that plays.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/scene_template.h"
#include "platform/texture.h"
#include "platform/theme_package.h"

namespace kestrava {

class ThemeController : public Component {
 public:
  static Ref<ThemeController> instance;

  Ref<SceneObject> showPreview;
  AssetRef<SceneTemplate> instantiateObj;
  std::string mDownloadMusicPath;
  std::string mDownloadBundlePath;  // the package the template came from, for failure reports
  float totalSeconds = 0;
  bool isVideoLopp = false;
  bool isTextThemeLoop = false;
  bool isNeedToDisableBlankPanel = false;
  bool isGotoPlayer = false;
  AssetRef<AudioClip> audioClip;
  // How the rendering scene plays the song: from this many seconds in, and whether a song shorter
  // than the video starts over (each lap from the same place). A host leaves them: from the
  // start, once; the desktop render sets them from its options.
  float songStartSeconds = 0;
  bool isSongLoop = false;
  ThemePackageRef assetBundle;
  std::vector<std::string> Card_splitPath;  // an empty entry is an absent path
  std::vector<AssetRef<Sprite>> Card_GetImages;
  std::int32_t SelectCardNo = 0;
  std::string TotalThemeMinite = "0";
  std::string TotalThemeTime;
  std::int32_t CurrentPosition = 0;

  void on_create() override;

  // Host messages.
  void LoadDownloadTheme(std::string json);
  void SetWatermarkName(std::string name);
  void SetWatermarkNameFromAndroid(std::string name);

  void ClearImages();

  // The package load routine and the shader repair.
  Routine LoadBundle(std::string GameobjName, std::string url);
  void ReShaderMapping(const ThemePackageRef& package);
};

// Registers the component class of this file; theme/theme_classes.cpp runs it.
void register_theme_controller_class();

}  // namespace kestrava
