/*
 * Holds steps the theme loops share; the callers pass in their own song, texts or length. A loop
 * of fixed length publishes it at the start and has the text record written, then at its end
 * either finishes the recording or, outside the rendering scene, just stops the songs. Photos,
 * flags and the record live behind loop_theme, not here.
 */
#include "playback/loop_common.h"

#include <stdexcept>

#include "capture/capture_control.h"
#include "common/number_text.h"
#include "host/error_sink.h"
#include "host/show_toast.h"
#include "platform/device_clock.h"
#include "platform/scene.h"
#include "playback/loop_theme_state.h"
#include "playback/theme_texts.h"
#include "theme/preview_shell.h"

namespace kestrava {

std::vector<AssetRef<Sprite>>& theme_photos() { return loop_theme::photos(); }

void show_photo(Image& slot, const AssetRef<Sprite>& photo) {
  slot.sprite = photo;
  for (auto& child : slot.object().children())
    if (Image* img = child->get_component<Image>()) img->sprite = photo;
}

void set_user_file_name(const std::string& name) {
  if (ShowToast* toast = ShowToast::instance.get()) toast->userFileName = name;
}

AudioSource* music_manager_source() { return preview_shell::music_player(); }

// The length is not split into minutes: 90 is published as minutes "0" and 90.0 seconds in total.
void publish_fixed_length(bool text, std::int32_t clip_length) {
  loop_theme::set_kind(false, text);
  loop_theme::set_length("0", int_text(clip_length), static_cast<float>(clip_length));
}

bool end_recording_if_rendering(AudioSource* own_song) {
  if (scenes::active_name() != kRenderingScene) return false;
  // The default theme_song_required applies, so a null own_song is reported as a failure; the
  // result is still true.
  stop_song_and_recording(own_song);
  return true;
}

void stop_loop_songs(AudioSource* own_song) {
  if (own_song) own_song->stop();
  if (AudioSource* s = music_manager_source()) s->stop();
}

void stop_song_and_recording(AudioSource* theme_song, bool theme_song_required) {
  try {
    // The first missing piece throws and skips the steps after it, so one ending gives at most one
    // report.
    if (!theme_song && theme_song_required) throw std::runtime_error("the theme has no song player");
    if (theme_song) theme_song->stop();
    AudioSource* music = music_manager_source();
    if (!music) throw std::runtime_error("there is no music manager");
    music->stop();
    CaptureControl* capture = find_capture_control();
    if (!capture) throw std::runtime_error("there is no capture controller");
    capture->StopCapturing();
  } catch (const std::exception& e) {
    report_failure(failure_report::Kind::recording_not_ended, "Stop Capturing : ", e.what());
  }
}

void write_record_texts(const std::vector<Ref<Text>>* names, const std::vector<Ref<Text>>& days,
                        const std::vector<Ref<Text>>& months, const std::vector<std::string>& month_names) {
  const TextData& record = loop_theme::text_record();
  if (names)
    if (auto name = write_name_lines(*names, record, report_error)) set_user_file_name(*name);
  // One clock reading serves both texts, so a run across midnight on 31 January cannot pair day 31
  // with February.
  LocalDateTime now = device_now();
  write_day_texts(days, record, now.day, report_error);
  write_month_texts(months, record, now.month, month_names, report_error);
}

}  // namespace kestrava
