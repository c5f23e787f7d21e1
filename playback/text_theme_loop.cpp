/*
 * Runs a theme of texts with a fixed length: the start publishes ClipLength and fills the texts,
 * and stopCaptur ends the songs and, while rendering, the recording. The shared loop helpers do
 * the work; this class supplies its song, text lists and month table.
 */
#include "playback/text_theme_loop.h"

#include "common/log.h"
#include "platform/component_registry.h"
#include "playback/loop_common.h"
#include "playback/month_names.h"

namespace kestrava {

Ref<TextThemeLoop> TextThemeLoop::instance;

TextThemeLoop::TextThemeLoop() { FullMonth.assign(kLoopFullMonth.begin(), kLoopFullMonth.end()); }

void TextThemeLoop::on_create() {
  if (!instance) instance = Ref<TextThemeLoop>(this);
}

void TextThemeLoop::on_start() {
  publish_fixed_length(true, ClipLength);
  // In MainMenuScene the null list skips the name texts, which also leaves the stored display name
  // as it was.
  const bool names = scenes::active_name() != "MainMenuScene";
  write_record_texts(names ? &nameList : nullptr, dateList, monthList, FullMonth);
}

void TextThemeLoop::StartTextThemeLoop() {}

void TextThemeLoop::stopCaptur() {
  engine_log::write("Stopped Capturing...");
  // True means the shared ending has already dealt with the songs.
  if (end_recording_if_rendering(textThemeAudio.get())) return;
  stop_loop_songs(textThemeAudio.get());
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
