/*
 * Steps a slideshow through its photos one event at a time with two counters: cntImageCount counts
 * within the current pass over the slots, while totalImage runs on through the photo list.
 * CheckImageCount advances both; BGChange only reads totalImage, so the order of these two events
 * decides which photo the background gets. Slots, remaining count and background belong to the
 * current VideoImageLoop. Helpers throw when an object is missing; the event methods catch that
 * and keep what was already changed.
 */
#include "playback/anim_event.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "common/frame_time.h"
#include "common/log.h"
#include "platform/animation.h"
#include "platform/component_registry.h"
#include "platform/ui.h"
#include "playback/loop_common.h"
#include "playback/loop_theme_state.h"
#include "playback/video_image_loop.h"
#include "theme/preview_shell.h"

namespace kestrava {
namespace {

VideoImageLoop& current_loop() {
  VideoImageLoop* loop = VideoImageLoop::instance.get();
  if (!loop) throw std::runtime_error("there is no slideshow loop");
  return *loop;
}

// The index is signed so that a negative one is refused here instead of becoming a huge size_t.
const AssetRef<Sprite>& photo_at(const std::vector<AssetRef<Sprite>>& photos, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(photos.size()))
    throw std::out_of_range("there is no photo " + std::to_string(index));
  return photos[static_cast<std::size_t>(index)];
}

Image& slot_at(VideoImageLoop& loop, std::int64_t j) {
  if (j < 0 || j >= static_cast<std::int64_t>(loop.VideoImg.size()))
    throw std::out_of_range("there is no slot " + std::to_string(j));
  Image* slot = loop.VideoImg[static_cast<std::size_t>(j)].get();
  if (!slot) throw std::runtime_error("slot " + std::to_string(j) + " has no image");
  return *slot;
}

// Slot filling as the loop does it, except that a failure is not skipped: it ends the caller's block.
// `after_picture` runs once the slot's own picture is set, before its children.
template <class F>
void fill_slot(Image& slot, const AssetRef<Sprite>& photo, F after_picture) {
  if (RectTransform* r = slot.object().rect_transform()) r->size_offset = {0, 0};
  slot.sprite = photo;
  after_picture();
  for (auto& child : slot.object().children())
    if (Image* img = child->get_component<Image>()) img->sprite = photo;
}

}  // namespace

Animator* Anim_event::own_animator() const { return get_component<Animator>(); }

// Acts on the animator of this component's own object, whereas falseValue clears the flags on the
// loop's MainpreviewAnim.
void Anim_event::set_parameter(const char* name, bool value) const {
  Animator* animator = own_animator();
  if (!animator) throw std::runtime_error("the object has no animator");
  animator->set_bool(name, value);
}

// Does nothing without a loaded preview shell. The time scale stays 0 until something sets it
// again, as CardImageLoop::on_start does.
void Anim_event::finish_and_pause() const {
  if (!preview_shell::loaded()) return;
  preview_shell::show_replay_panel(true);
  engine_log::write("Stopping...");
  time::set_scale(0);
}

void Anim_event::falseValue() {
  // Every failure here (no slideshow loop, animator, background or photo) is dropped: what was done stays.
  try {
    VideoImageLoop& loop = current_loop();
    Animator* main = loop.MainpreviewAnim.get();
    if (!main) throw std::runtime_error("the slideshow has no animator");
    main->set_bool("isLoop", false);
    main->set_bool("isFade", false);
    main->set_bool("isFinish", false);
    // Reset before the background lookup, so a missing image or an empty photo list cannot prevent
    // it. cntImageCount keeps its value.
    isAnimationFinish = false;
    totalImage = 1;
    Image* bg = loop.bgImage.get();
    if (!bg) throw std::runtime_error("the slideshow has no background image");
    bg->color = {50.0f / 255, 50.0f / 255, 50.0f / 255, 1};
    bg->sprite = photo_at(theme_photos(), totalImage - 1);
  } catch (const std::exception&) {
  }
}

void Anim_event::BGChange() {
  if (!image_select()) return;
  // A photo past the end of the list leaves the background as it is, without a message.
  try {
    Image* bg = current_loop().bgImage.get();
    if (!bg) throw std::runtime_error("the slideshow has no background image");
    // totalImage is one-based: at 4 this picks photos[3], the fourth photo.
    bg->sprite = photo_at(theme_photos(), static_cast<std::int64_t>(totalImage) - 1);
  } catch (const std::exception&) {
  }
}

void Anim_event::DefaultImagePreview() {
  if (image_select()) return;
  try {  // a missing animator is dropped without a message
    set_parameter("isFinish", true);
    finish_and_pause();
  } catch (const std::exception&) {
  }
}

void Anim_event::isVideoFinish() {
  try {  // a missing animator is dropped without a message
    engine_log::write("Called from m6");
    set_parameter("isFinish", true);
    engine_log::write("Video is Finished.!");
    finish_and_pause();
  } catch (const std::exception&) {
  }
}

void Anim_event::CheckImageCount() {
  if (!image_select()) return;
  // Each block catches its own failure: the block ends there (its counter reset is skipped) and the
  // next block runs. The counting at the end always runs.
  try {
    VideoImageLoop& loop = current_loop();
    std::vector<AssetRef<Sprite>>& photos = theme_photos();
    const std::int64_t P = static_cast<std::int64_t>(photos.size());
    const std::int64_t S = static_cast<std::int64_t>(loop.VideoImg.size());
    // A refill is due once the pass has used every slot and photos outnumber slots. Taken as a
    // zero-based index, totalImage names the next photo. With 3 slots, 8 photos, remImage 5 and
    // both counters at 3, this call loads photos 3 to 5 and leaves remImage 2; three calls later,
    // at totalImage 6, the last pass loads photos 6 and 7.
    if (P > S && !isAnimationFinish && cntImageCount == S) {
      const std::int64_t R = loop.remImage;
      if (R > S) {
        for (std::int64_t j = 0; j < S; ++j) fill_slot(slot_at(loop, j), photo_at(photos, totalImage + j), [] {});
        loop.remImage -= static_cast<std::int32_t>(S);
      } else {
        // The flag is set with the first slot filled, so no further refill starts even if a later
        // slot fails. remImage is kept because the last block compares the counter with it.
        for (std::int64_t j = 0; j < R; ++j)
          fill_slot(slot_at(loop, j), photo_at(photos, totalImage + j), [this] { isAnimationFinish = true; });
        Image* fade = loop.fadeImg.get();
        if (!fade) throw std::runtime_error("the slideshow has no fade image");
        show_photo(*fade, slot_at(loop, R - 1).sprite);
      }
      cntImageCount = 0;
    }
  } catch (const std::exception&) {
  }
  try {
    const std::int64_t P = static_cast<std::int64_t>(theme_photos().size());
    // Handles a list that fits the slots: with 3 slots, 3 photos end in isFinish, 2 in isFade.
    if (cntImageCount == P) {
      const std::int64_t S = static_cast<std::int64_t>(current_loop().VideoImg.size());
      set_parameter(cntImageCount == S ? "isFinish" : "isFade", true);
      cntImageCount = 0;
    }
  } catch (const std::exception&) {
  }
  try {
    if (isAnimationFinish) {
      VideoImageLoop& loop = current_loop();
      const std::int64_t R = loop.remImage;
      // True once the last pass's photos are counted: with R 2, two calls after the refill that
      // reset the counter. A last pass that used every slot finishes; a shorter one fades.
      if (R == cntImageCount) {
        if (R == static_cast<std::int64_t>(loop.VideoImg.size())) {
          set_parameter("isFinish", true);
          if (preview_shell::loaded()) {
            preview_shell::show_replay_panel(true);
            time::set_scale(0);
          }
        } else {
          set_parameter("isFade", true);
        }
        cntImageCount = 0;
      }
    }
  } catch (const std::exception&) {
  }
  // A counter reset to 0 above leaves here as 1, its starting value.
  ++cntImageCount;
  ++totalImage;
}

void register_anim_event_class() {
  define_class<Anim_event>("Anim_event", [](auto& c) {
    c.operation("falseValue", &Anim_event::falseValue);
    c.operation("CheckImageCount", &Anim_event::CheckImageCount);
    c.operation("BGChange", &Anim_event::BGChange);
    c.operation("DefaultImagePreview", &Anim_event::DefaultImagePreview);
    c.operation("isVideoFinish", &Anim_event::isVideoFinish);
  });
}

}  // namespace kestrava
