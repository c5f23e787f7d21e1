/*
 * Drives the effect strength of a grayscale applier, upward by a beat routine and back by the
 * frame update while m_IsBeat is clear. Both work through the handle that on_start caches, so an
 * applier added after that is not picked up.
 */
#include "beat/synchronize_grayscale_tone_mode.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"

namespace kestrava {

void SynchronizeGrayscaleToneMode::on_start() {
  // In this order: the image, its material, then the applier; without the image, nothing more.
  img = get_component<Image>();
  if (!img) {
    report_missing("Image");
    return;
  }
  mat = img->material;
  grayscale = get_component<GrayscaleEffectApplier>();
}

void SynchronizeGrayscaleToneMode::OnBeat() {
  SoundSyncer::OnBeat();
  GrayscaleEffectApplier* g = grayscale.get();
  if (!g) return;  // said by the per-frame step, which then does nothing
  restart_beat_routine("UIEffectToneLevel",
                       move_to(max, [g] { return g->effect; },
                               beat::write_through(grayscale, [](GrayscaleEffectApplier& a, float v) { a.effect = v; })));
}

void SynchronizeGrayscaleToneMode::OnUpdate() {
  GrayscaleEffectApplier* g = grayscale.get();
  if (!g) {
    // A null img means on_start already reported the image and stopped before looking for the
    // applier, so blaming the applier would mislead.
    if (img) report_missing("GrayscaleEffectApplier");
    return;
  }
  // Reached only with an applier present; otherwise the base update is skipped along with the
  // easing.
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  g->effect = beat::ease_back(g->effect, min, TotalTimeT, time::delta());
}

void register_synchronize_grayscale_tone_mode_class() {
  define_class<SynchronizeGrayscaleToneMode>("SynchronizeGrayscaleToneMode", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeGrayscaleToneMode::max);
    c.field("min", &SynchronizeGrayscaleToneMode::min);
  });
}

}  // namespace kestrava
