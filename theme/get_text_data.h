#pragma once
// The desktop stand-in for the host's answers: photo paths, a song path and a text record that the
// scene sets on the component, handed to the preview controller by development controls.
#include <string>
#include <vector>

#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/texture.h"
#include "theme/text_data.h"

namespace kestrava {

class getTextData : public Component {
 public:
  Ref<SceneObject> ImageSelectLoadingPanal;
  std::vector<std::string> Card_splitPath;
  std::vector<AssetRef<Sprite>> Card_GetImages;
  std::string musicPath;
  std::string imgPath;
  TextData textData;

  void EditText();
  void GetSelectedMusicPath();
  void GetSelectedImgPath();
  // Its own photo routine: the photos go to this component's list, not to the theme's, so the
  // rebuilt preview shows the theme's photo list.
  void GetSelectedImgPath(std::string imgPath);
  void FakeAndroidCall();
  void LoadDownloadTheme();

  Routine WaitForLoading();
};

// Registers the component class of this file; theme/theme_classes.cpp runs it.
void register_get_text_data_class();

}  // namespace kestrava
