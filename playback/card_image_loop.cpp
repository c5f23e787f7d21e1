/*
 * Fills a fixed set of card slots with the theme photos, and ends the run either by closing a
 * recording or by pausing the preview. Starting the component restores the running time that such
 * a pause stops.
 */
#include "playback/card_image_loop.h"

#include "common/frame_time.h"
#include "common/log.h"
#include "host/error_sink.h"
#include "platform/component_registry.h"
#include "playback/loop_common.h"
#include "playback/month_names.h"
#include "theme/preview_shell.h"

namespace kestrava {

Ref<CardImageLoop> CardImageLoop::instance;

CardImageLoop::CardImageLoop() { FullMonth.assign(kLoopFullMonth.begin(), kLoopFullMonth.end()); }

void CardImageLoop::on_create() {
  // Only fills an empty reference; on_start replaces it regardless, so the component started last
  // is the current one.
  if (!instance) instance = Ref<CardImageLoop>(this);
}

void CardImageLoop::on_start() {
  instance = Ref<CardImageLoop>(this);
  // Undoes a pause left by stopCaptur, which sets the scale to 0.
  time::set_scale(1);
  publish_fixed_length(false, ClipLength);
  write_record_texts(&YourName_BDay_video, Date_Bday_video, Month_Bday_video, FullMonth);
}

void CardImageLoop::StartCardloop() {
  engine_log::write("Setting images into CardImageLoop");
  try {
    const std::vector<AssetRef<Sprite>>& photos = theme_photos();
    const std::size_t count = photos.size();
    const std::size_t slots = CardImgs.size();
    for (std::size_t j = 0; j < slots; ++j) {
      // Checked per slot, ahead of the modulo by count; a loop without slots reports nothing.
      if (count == 0) throw std::runtime_error("the theme photo list is empty");
      Image* slot = CardImgs[j].get();
      if (!slot) throw std::runtime_error("card slot " + std::to_string(j) + " has no image");
      // Too few photos repeat from the start: 3 photos in 5 slots give 0, 1, 2, 0, 1. Surplus
      // photos are left out.
      show_photo(*slot, photos[count >= slots ? j : j % count]);
    }
  } catch (const std::exception& e) {
    report_error("SetImages : " + std::string(e.what()));
  }
}

void CardImageLoop::stopCaptur() {
  // A recording that ends here skips the replay panel and the pause. Otherwise the songs stop even
  // without a preview shell.
  if (end_recording_if_rendering(ThemeAudioGeneral.get())) return;
  if (preview_shell::loaded()) {
    preview_shell::show_replay_panel(true);
    engine_log::write("Stopping...");
    time::set_scale(0);
  }
  stop_loop_songs(ThemeAudioGeneral.get());
}

void register_card_image_loop_class() {
  define_class<CardImageLoop>("CardImageLoop", [](auto& c) {
    c.field("ThemeAudioGeneral", &CardImageLoop::ThemeAudioGeneral);
    c.field("CardImgs", &CardImageLoop::CardImgs);
    c.field("YourName_BDay_video", &CardImageLoop::YourName_BDay_video);
    c.field("Date_Bday_video", &CardImageLoop::Date_Bday_video);
    c.field("Month_Bday_video", &CardImageLoop::Month_Bday_video);
    c.field("ClipLength", &CardImageLoop::ClipLength);
    c.operation("StartCardloop", &CardImageLoop::StartCardloop);
    c.operation("stopCaptur", &CardImageLoop::stopCaptur);
    c.instance_reference("instance", &CardImageLoop::instance);
  });
}

}  // namespace kestrava
