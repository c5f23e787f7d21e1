// The audio merge hand-off of ShowToast: the host merges, the core only passes the request on.
#include "common/routine.h"
#include "host/error_sink.h"
#include "host/host_calls.h"
#include "host/package_manager.h"
#include "host/show_toast.h"
#include "platform/stored_settings.h"
#include "theme/theme_controller.h"

namespace kestrava {

namespace {

Routine waitForSeneLoad(ShowToast* toast, std::string audioPath, std::string videopath, std::string fileName,
                        std::string fromsdcard) {
  co_await wait_seconds(0.1f);
  toast->FinalAddAudio(audioPath, videopath, fileName, fromsdcard);
}

}  // namespace

void ShowToast::AddAudio(const std::string& audioPath, const std::string& videopath, const std::string& fileName,
                         const std::string& fromsdcard) {
  // The routine is the component's: it ends with it, so the pointer it holds stays valid.
  start_routine("waitForSeneLoad", waitForSeneLoad(this, audioPath, videopath, fileName, fromsdcard));
}

void ShowToast::FinalAddAudio(const std::string& audioPath, const std::string& videopath, const std::string& fileName,
                              const std::string& fromsdcard) {
  videoOutputPath = fileName;
  if (settings::get_string("IsLibLoaded") != "1") {
    report_error("Oops Audio Not Added, Because Lib Not Load");
    return;
  }
  if (ThemeController* state = ThemeController::instance.get()) state->SelectCardNo = 0;
  try {
    if (PackageManager* bridge = PackageManager::instance.get())
      bridge->CallStaticAndroidMethodWithDataContextParamObj(host_calls::kCreateVideo,
                                                             {audioPath, videopath, fileName, fromsdcard});
  } catch (const std::exception& e) {
    report_error("E1 : " + std::string(e.what()));
  }
}

}  // namespace kestrava
