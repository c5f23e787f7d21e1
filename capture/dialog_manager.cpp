/*
 * Moves the rendering progress bar by scaled frame time and chooses between the rate-us dialog and
 * the share step. on_start reads the stored choice, so it must run before ManageRateDialog
 * branches on it. In the dialog, one button shares at once, while the other opens the store page
 * and shares a second later. These paths all end in share_video, which looks the capture
 * controller up at that moment.
 */
#include "capture/dialog_manager.h"

#include <stdexcept>

#include "capture/capture_control.h"
#include "capture/progress_numbers.h"
#include "common/frame_time.h"
#include "common/log.h"
#include "host/app_constant.h"
#include "host/error_sink.h"
#include "platform/app.h"
#include "platform/component_registry.h"
#include "platform/stored_settings.h"
#include "theme/theme_controller.h"

namespace kestrava {
namespace {

constexpr std::string_view kRateKey = AppConstant::RATEUSKEY;

void share_video() {
  CaptureControl* capture = find_capture_control();
  if (!capture) {
    engine_log::write("DialogManager: there is no capture controller in the scene to share the video");
    return;
  }
  capture->GoToShareScreen();
}

}  // namespace

Ref<DialogManager> DialogManager::instance;

void DialogManager::on_create() { instance = Ref<DialogManager>(this); }

void DialogManager::on_start() {
  // A missing key is stored as 1, so the dialog is offered until OnClickRateUs stores 0. That 0
  // counts from the next on_start, since the field is not read again before then.
  if (!settings::has_key(kRateKey)) settings::set_int(kRateKey, 1);
  shouldShowRateUsDialog = settings::get_int(kRateKey) != 0;
  print_log(std::string("Rate us dialog will : ") + (shouldShowRateUsDialog ? "Enable" : "Disable"));
}

void DialogManager::on_update() {
  // Without a slider the clock stands still too, because currentTime is advanced below this check.
  if (!downloaderSlide) return;
  currentTime += time::delta();
  try {
    ThemeController* state = ThemeController::instance.get();
    if (!state) throw std::runtime_error("there is no theme state");
    const std::int16_t total = whole_seconds_16(state->totalSeconds);
    // At 45 s of a 180 s theme r is 25 and v is 0.25.
    const float r = currentTime * 100.0f / static_cast<float>(total);
    // Past the end, and in a theme whose length rounds to 0, the bar keeps its last value.
    if (r > 100.0f || r != r) return;
    const float v = r / 100.0f;
    Image* bar = image.get();
    if (!bar) throw std::runtime_error("DialogManager has no image");
    bar->fillAmount = std::clamp(v, 0.0f, 1.0f);  // a fill amount lies between 0 and 1
    Slider* slider = downloaderSlide.get();
    slider->set_value(v);
    Text* percent = prTxt.get();
    if (!percent) throw std::runtime_error("DialogManager has no percentage text");
    // The text is read back from the slider, so it shows the value the slider holds after
    // set_value.
    percent->text = percent_text_of(slider->value);
  } catch (const std::exception& e) {
    // A missing object or an unusable theme length costs one log line per frame and the frame loop
    // goes on; the time has already been added, so the bar catches up once the cause is gone.
    engine_log::write("Found an error on Dialog manager :- " + std::string(e.what()));
  }
}

void DialogManager::ManageRateDialog() {
  if (shouldShowRateUsDialog)
    set_shown(rateUsDialog, true);
  else
    share_video();
}

void DialogManager::OnClickRateUs() {
  settings::set_int(kRateKey, 0);
  application::open_url(storeAddress + "/store/apps/details?id=" + application::identifier());
  // A second press within the second would hand the video to the host's player screen twice.
  if (sharePending_) return;
  sharePending_ = true;
  // The routine waits in scaled time, so a time scale of 0 holds the share step back.
  start_routine("CallShareActivity", CallShareActivity());
}

void DialogManager::OnClickLater() { share_video(); }

Routine DialogManager::CallShareActivity() {
  co_await wait_seconds(1.0f);
  share_video();
}

void register_dialog_manager_class() {
  define_class<DialogManager>("DialogManager", [](auto& c) {
    c.field("downloaderSlide", &DialogManager::downloaderSlide);
    c.field("prTxt", &DialogManager::prTxt);
    c.field("image", &DialogManager::image);
    c.field("renderingDialog", &DialogManager::renderingDialog);
    c.field("rateUsDialog", &DialogManager::rateUsDialog);
    c.field("loadingPanel", &DialogManager::loadingPanel);
    c.field("shouldShowRateUsDialog", &DialogManager::shouldShowRateUsDialog);
    c.field("storeAddress", &DialogManager::storeAddress);
    c.operation("ManageRateDialog", &DialogManager::ManageRateDialog);
    c.operation("OnClickRateUs", &DialogManager::OnClickRateUs);
    c.operation("OnClickLater", &DialogManager::OnClickLater);
    c.instance_reference("instance", &DialogManager::instance);
  });
}

}  // namespace kestrava
