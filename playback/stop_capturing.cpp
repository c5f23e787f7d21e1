#include "playback/stop_capturing.h"

#include "platform/component_registry.h"
#include "platform/ui.h"
#include "playback/loop_common.h"
#include "playback/video_image_loop.h"

namespace kestrava {

Ref<StopCapturing> StopCapturing::instance;

void StopCapturing::on_create() { instance = Ref<StopCapturing>(this); }

void StopCapturing::stopCaptur() {
  // Without a slideshow loop (the receiver on another kind of theme) there is no background to
  // clear and no slideshow song to stop; the rest of the ending still runs.
  VideoImageLoop* loop = VideoImageLoop::instance.get();
  if (loop)
    if (Image* bg = loop->bgImage.get()) bg->color = {1, 1, 1, 1};
  AudioSource* song = loop ? loop->SlideshowAudioGeneral.get() : nullptr;
  if (scenes::active_name() == kRenderingScene) {
    stop_song_and_recording(song, /*theme_song_required=*/loop != nullptr);
    return;
  }
  if (song) song->stop();
  if (AudioSource* music = music_manager_source()) music->stop();
}

void register_stop_capturing_class() {
  define_class<StopCapturing>("StopCapturing", [](auto& c) {
    c.operation("stopCaptur", &StopCapturing::stopCaptur);
    c.instance_reference("instance", &StopCapturing::instance);
  });
}

}  // namespace kestrava
