/*
 * Puts the grey-tone material on the sibling image at start, then writes the effect amount into
 * whatever material that image holds at each update.
 */
#include "effects/grayscale_effect_applier.h"

#include "platform/component_registry.h"
#include "platform/theme_package.h"
#include "platform/ui.h"

namespace kestrava {

void GrayscaleEffectApplier::on_start() {
  Image* image = get_component<Image>();
  if (!image) return;  // nothing to grey: every frame then finds no material
  // Matched by name, so an image that already has this material keeps its own instance.
  if (!image->material || image->material->name != "GrayscaleEffect")
    image->material = std::dynamic_pointer_cast<Material>(load_builtin_resource(kGrayscaleMaterialResource));
  mat = image->material;
}

void GrayscaleEffectApplier::on_update() {
  Image* image = get_component<Image>();
  // Read again each frame, so a material swapped in later is the one fed.
  mat = image ? image->material : nullptr;
  if (mat) mat->set_float("_EffectAmount", effect);
}

void register_grayscale_effect_applier_class() {
  define_class<GrayscaleEffectApplier>("GrayscaleEffectApplier", [](auto& c) {
    c.field("effect", &GrayscaleEffectApplier::effect);
    c.field("mat", &GrayscaleEffectApplier::mat);
  });
}

}  // namespace kestrava
