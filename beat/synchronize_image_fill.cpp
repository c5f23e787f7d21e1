/*
 * Moves the fill amount of a UI image to max on a beat and eases it toward min once m_IsBeat is
 * clear. The image is fetched again in each method, so one added after start is found.
 */
#include "beat/synchronize_image_fill.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"
#include "platform/ui.h"

namespace kestrava {

void SynchronizeImageFill::OnBeat() {
  SoundSyncer::OnBeat();
  Image* i = get_component<Image>();
  if (!i) return;  // said by the per-frame step, which then does nothing
  restart_beat_routine("ImageFill", move_to(max, [i] { return i->fillAmount; },
                                            beat::write_through(Ref<Image>(i), [](Image& m, float v) { m.fillAmount = v; })));
}

void SynchronizeImageFill::OnUpdate() {
  Image* i = driven<Image>("Image");
  // This return comes before the base update, so without an image that update does not run either.
  if (!i) return;
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  i->fillAmount = beat::ease_back(i->fillAmount, min, TotalTimeT, time::delta());
}

void register_synchronize_image_fill_class() {
  define_class<SynchronizeImageFill>("SynchronizeImageFill", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeImageFill::max);
    c.field("min", &SynchronizeImageFill::min);
  });
}

}  // namespace kestrava
