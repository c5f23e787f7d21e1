#include "theme/get_text_data.h"

#include <stdexcept>

#include "host/error_sink.h"
#include "platform/component_registry.h"
#include "playback/card_image_loop.h"
#include "theme/desktop_samples.h"
#include "theme/photo_loading.h"
#include "theme/theme_controller.h"
#include "theme/theme_prepare.h"

namespace kestrava {
namespace {

ThemePrepare& preview_controller() {
  ThemePrepare* p = ThemePrepare::instance.get();
  if (!p) throw std::runtime_error("there is no preview controller");
  return *p;
}

}  // namespace

void getTextData::EditText() { preview_controller().EditText(textData.to_json()); }

void getTextData::GetSelectedMusicPath() { preview_controller().GetSelectedMusicPath(musicPath); }

void getTextData::GetSelectedImgPath() { preview_controller().GetSelectedImgPath(imgPath); }

void getTextData::GetSelectedImgPath(std::string paths) {
  report_error("CallGetImag");
  if (paths.empty()) return;
  Card_splitPath = split_photo_paths(paths);
  start_routine("WaitForLoading", WaitForLoading());
}

Routine getTextData::WaitForLoading() {
  set_shown(ImageSelectLoadingPanal, true);
  co_await wait_seconds(0.1f);

  preview_controller().destroy_previews();
  Card_GetImages.clear();
  // Not caught: a photo that yields no image ends the routine, its reason in the engine log.
  for (const std::string& path : Card_splitPath) Card_GetImages.push_back(load_photo_sprite(path));
  co_await wait_seconds(0.1f);

  set_shown(ImageSelectLoadingPanal, false);
  ThemePrepare& prepare = preview_controller();  // looked up again: the scene may have changed while waiting
  prepare.build_preview_instance();
  if (prepare.isImageSelect) {
    CardImageLoop* loop = CardImageLoop::instance.get();
    if (!loop) throw std::runtime_error("the preview has no card loop to start");
    loop->StartCardloop();
  }
}

void getTextData::FakeAndroidCall() {
  ThemeController* state = ThemeController::instance.get();
  if (!state) throw std::runtime_error("there is no theme state");
  // The older host format: template, package and song, each followed by "?".
  state->LoadDownloadTheme(std::string(desktop_samples::kTextTemplate) + "?" + desktop_samples::kTextPackage + "?" +
                           desktop_samples::kTextSong + "?");
}

void getTextData::LoadDownloadTheme() { preview_controller().LoadDownloadTheme(); }

void register_get_text_data_class() {
  define_class<getTextData>("getTextData", [](auto& c) {
    c.field("ImageSelectLoadingPanal", &getTextData::ImageSelectLoadingPanal);
    c.field("Card_splitPath", &getTextData::Card_splitPath);
    c.field("Card_GetImages", &getTextData::Card_GetImages);
    c.field("musicPath", &getTextData::musicPath);
    c.field("imgPath", &getTextData::imgPath);
    c.field("textData", &getTextData::textData);
    c.operation("EditText", &getTextData::EditText);
    c.operation("GetSelectedMusicPath", &getTextData::GetSelectedMusicPath);
    // One name, two operations: a call without an argument hands `imgPath` on, one with a string
    // runs the component's own photo routine.
    c.operation("GetSelectedImgPath", static_cast<void (getTextData::*)()>(&getTextData::GetSelectedImgPath));
    c.operation("GetSelectedImgPath", static_cast<void (getTextData::*)(std::string)>(&getTextData::GetSelectedImgPath));
    c.operation("FakeAndroidCall", &getTextData::FakeAndroidCall);
    c.operation("LoadDownloadTheme", &getTextData::LoadDownloadTheme);
  });
}

}  // namespace kestrava
