/*
 * Prepares a slideshow theme and ends its recording. On start it works out the theme's length from
 * the clips and the photo count, publishes it, writes the name, day and month texts, and then puts
 * photo j into slot j. The photo list belongs to the theme state and is used by reference, so
 * changes made while filling slots are seen by its other readers. Animation events and other
 * classes reach the current loop through the static instance.
 */
#include "playback/video_image_loop.h"

#include "common/frame_time.h"
#include "common/log.h"
#include "common/number_text.h"
#include "host/error_sink.h"
#include "platform/component_registry.h"
#include "playback/clip_timing.h"
#include "playback/loop_common.h"
#include "playback/loop_theme_state.h"
#include "playback/month_names.h"
#include "theme/preview_shell.h"

namespace kestrava {

Ref<VideoImageLoop> VideoImageLoop::instance;

VideoImageLoop::VideoImageLoop() { FullMonth.assign(kLoopFullMonth.begin(), kLoopFullMonth.end()); }

void VideoImageLoop::on_create() {
  // The newest loop replaces the earlier one, unlike TextThemeLoop, which keeps an instance
  // already set.
  instance = Ref<VideoImageLoop>(this);
  loop_theme::set_kind(true, false);
}

void VideoImageLoop::on_start() {
  initilizeIndex = 0;
  // Timing has to come before loadImage1, which may lengthen the shared photo list for a special
  // theme; the length is then based on the photo count before any repeats.
  UpdateAnimClipTimes();
  if (preview_shell::loaded()) {
    time::set_scale(1);
    preview_shell::show_replay_panel(false);
  }
  // Names and dates are written in two calls: empty day and month lists here, and a null name list
  // below so that the display name is not set a second time.
  write_record_texts(&YourName_Slideshow_video, {}, {}, FullMonth);
  time::set_scale(1);
  write_record_texts(nullptr, Date_Bday_video, Month_Bday_video, FullMonth);
  loadImage1();
}

void VideoImageLoop::UpdateAnimClipTimes() {
  ClipTimingInput in;
  in.animator_ready = MainpreviewAnim && MainpreviewAnim->controller;
  // A missing clip still adds an empty entry, so index i in clip_lengths stays index i in anim.
  for (const auto& clip : anim) in.clip_lengths.push_back(clip ? std::optional<float>(clip->length) : std::nullopt);
  in.imgLength = imgLength;
  in.photo_count = loop_theme::photo_count();
  in.slot_count = static_cast<int>(VideoImg.size());
  in.isImageSelect = image_select();
  in.TotalTime = TotalTime;
  in.initilizeIndex = initilizeIndex;
  ClipTimingResult r = compute_clip_timing(
      in, {[](const std::string& s) { engine_log::write(s); }, [](const std::string& s) { report_error(s); }});
  // Both values go in as input and come back as state, so another call starts from what this one
  // left.
  TotalTime = r.TotalTime;
  initilizeIndex = r.initilizeIndex;
  report_error("Time : " + r.display);
  loop_theme::set_length(float_text(r.minutes), float_text(r.seconds), r.TotalTime);
  engine_log::write("Final time = " + r.display);
}

void VideoImageLoop::loadImage1() {
  engine_log::write("Setting images into VideoImageLoop");
  try {
    std::vector<AssetRef<Sprite>>& photos = theme_photos();
    const std::size_t slots = VideoImg.size();
    if (isSpecialTheme && photos.size() < slots && !photos.empty()) {
      // Repeats the photos in order until every slot has one: with 2 photos and 5 slots the list
      // becomes 0, 1, 0, 1, 0. An empty list is excluded above because there would be nothing to
      // repeat.
      for (std::size_t i = 0; photos.size() < slots; ++i) photos.push_back(photos[i]);
    }
    const std::size_t count = photos.size();
    remImage = static_cast<std::int32_t>(count);
    auto fill = [&](std::size_t j) {
      // A missing slot is skipped together with its photo; the later photos do not move up.
      if (Image* slot = VideoImg[j].get()) {
        if (RectTransform* r = slot->object().rect_transform()) r->size_offset = {0, 0};
        slot->sprite = photos[j];
        for (auto& child : slot->object().children())
          if (Image* img = child->get_component<Image>()) img->sprite = photos[j];
      }
    };
    // With fewer photos than slots, the slots from count on keep the picture they had, and the
    // fade image repeats the last filled slot. With 3 photos and 5 slots that is slot 2.
    if (count < slots) {
      for (std::size_t j = 0; j < count; ++j) fill(j);
      if (count == 0) throw std::out_of_range("there is no last filled slot to show in the fade image");
      Image* last = VideoImg[count - 1].get();
      if (!last) throw std::runtime_error("slot " + std::to_string(count - 1) + " is missing");
      Image* fade = fadeImg.get();
      if (!fade) throw std::runtime_error("the theme has no fade image");
      show_photo(*fade, last->sprite);
      remImage -= static_cast<std::int32_t>(count);
    } else {
      for (std::size_t j = 0; j < slots; ++j) fill(j);
      // remImage ends as the number of photos without a slot: 7 photos and 5 slots leave 2.
      remImage -= static_cast<std::int32_t>(slots);
    }
  } catch (const std::exception& e) {
    // A failure is only logged, and slots filled before it keep their new pictures.
    engine_log::write("Found an error on VideoImageLoop While setting image  : " + std::string(e.what()));
  }
}

// Refills the slots without redoing the timing or the texts.
void VideoImageLoop::Startvideoloop() { loadImage1(); }

void VideoImageLoop::stopCaptur() {
  if (scenes::active_name() != kRenderingScene) return;
  // The song comes from the current instance, which may be another loop than this one; with no
  // instance, the null song is reported as a failure.
  VideoImageLoop* current = instance.get();
  stop_song_and_recording(current ? current->SlideshowAudioGeneral.get() : nullptr);
}

void register_video_image_loop_class() {
  define_class<VideoImageLoop>("VideoImageLoop", [](auto& c) {
    c.field("MainpreviewAnim", &VideoImageLoop::MainpreviewAnim);
    c.field("SlideshowAudioGeneral", &VideoImageLoop::SlideshowAudioGeneral);
    c.field("VideoImg", &VideoImageLoop::VideoImg);
    c.field("YourName_Slideshow_video", &VideoImageLoop::YourName_Slideshow_video);
    c.field("Date_Bday_video", &VideoImageLoop::Date_Bday_video);
    c.field("Month_Bday_video", &VideoImageLoop::Month_Bday_video);
    c.field("imgLength", &VideoImageLoop::imgLength);
    c.field("anim", &VideoImageLoop::anim);
    c.field("remImage", &VideoImageLoop::remImage);
    c.field("fadeImg", &VideoImageLoop::fadeImg);
    c.field("bgImage", &VideoImageLoop::bgImage);
    c.field("isSpecialTheme", &VideoImageLoop::isSpecialTheme);
    c.operation("UpdateAnimClipTimes", &VideoImageLoop::UpdateAnimClipTimes);
    c.operation("loadImage1", &VideoImageLoop::loadImage1);
    c.operation("Startvideoloop", &VideoImageLoop::Startvideoloop);
    c.operation("stopCaptur", &VideoImageLoop::stopCaptur);
    c.instance_reference("instance", &VideoImageLoop::instance);
    // Private state, readable for diagnosis.
    c.class_value("TotalTime", [] { return VideoImageLoop::instance ? Json(VideoImageLoop::instance->total_time()) : Json(nullptr); });
  });
}

}  // namespace kestrava
