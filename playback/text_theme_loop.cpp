#include "playback/text_theme_loop.h"

#include "common/log.h"
#include "common/number_text.h"
#include "platform/component_registry.h"
#include "playback/loop_common.h"
#include "playback/month_names.h"
#include "playback/loop_theme_state.h"

namespace kestrava {

Ref<TextThemeLoop> TextThemeLoop::instance;

TextThemeLoop::TextThemeLoop() { FullMonth.assign(kLoopFullMonth.begin(), kLoopFullMonth.end()); }

void TextThemeLoop::on_create() {
  if (!instance) instance = Ref<TextThemeLoop>(this);
}

void TextThemeLoop::on_start() {
  loop_theme::set_kind(false, true);
  // The rendering progress divides by the length: give it this theme's, not an earlier one's.
  loop_theme::set_length("0", int_text(ClipLength), static_cast<float>(ClipLength));
  const bool names = scenes::active_name() != "MainMenuScene";
  write_record_texts(names ? &nameList : nullptr, dateList, monthList, FullMonth);
}

void TextThemeLoop::StartTextThemeLoop() {}

void TextThemeLoop::stopCaptur() {
  engine_log::write("Stopped Capturing...");
  if (scenes::active_name() == kRenderingScene) {
    stop_song_and_recording(textThemeAudio.get());
    return;
  }
  if (AudioSource* s = textThemeAudio.get()) s->stop();
  if (AudioSource* s = music_manager_source()) s->stop();
}

void register_text_theme_loop_class() {
  define_class<TextThemeLoop>("TextThemeLoop", [](auto& c) {
    c.field("textThemeAudio", &TextThemeLoop::textThemeAudio);
    c.field("nameList", &TextThemeLoop::nameList);
    c.field("dateList", &TextThemeLoop::dateList);
    c.field("monthList", &TextThemeLoop::monthList);
    c.field("ClipLength", &TextThemeLoop::ClipLength);
    c.operation("StartTextThemeLoop", &TextThemeLoop::StartTextThemeLoop);
    c.operation("stopCaptur", &TextThemeLoop::stopCaptur);
    c.instance_reference("instance", &TextThemeLoop::instance);
  });
}

}  // namespace kestrava
