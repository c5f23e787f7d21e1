#pragma once
// The desktop variant of the package load: loads a theme package and then opens the preview scene.
#include <string>

#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/theme_package.h"

namespace kestrava {

class AssetBundelDownload : public Component {
 public:
  static Ref<AssetBundelDownload> instance;

  void on_create() override;
  void DownloadAssetBundle(std::string json);
  // Desktop development controls: a sample theme description each (sample package and photos).
  void EditiorRunner1();
  void EditiorRunner2();
  Routine LoadBundle(std::string GameobjName, std::string url);
  void ReShaderMapping(const ThemePackageRef& package);
};

// The sample theme description of EditiorRunner1 (1) or EditiorRunner2 (2): package, template and
// three photos, without a song, members in the record's order.
std::string editior_runner_description(int runner);

// Registers the component class of this file; theme/theme_classes.cpp runs it.
void register_asset_bundel_download_class();

}  // namespace kestrava
