/*
 * Drives one colour onto UI images, texts, particle tints and lights at each beat and eases them
 * back afterwards. Targets and their materials are resolved once in on_start, and both the beat
 * routine and the ease-back work from those cached handles, so on_start has to run first. A beat
 * picks the colour and starts a coroutine that moves the targets. The m_IsBeat flag hands control
 * between the two sides: OnUpdate leaves the colours alone while it is set, and MoveToColor clears
 * it as its last act.
 */
#include "beat/synchronize_color.h"

#include <algorithm>
#include <string>

#include "beat/beat_fields.h"
#include "beat/write_through.h"
#include "common/random.h"

namespace kestrava {

namespace {

constexpr const char* kTint = "_TintColor";

// Opaque white is passed as the fallback tint, the same colour GetColor gives when it has nothing
// to pick from.
Color tint_of(const Material& m) { return m.get_color(kTint, Color{1, 1, 1, 1}); }

// The renderer's own material instance, so tinting it changes that renderer only.
AssetRef<Material> own_particle_material(SceneObject& object) {
  // A missing renderer and a renderer with no material both come out as null, so callers need a
  // single test.
  auto* renderer = object.get_component<ParticleRenderer>();
  return renderer ? renderer->material() : nullptr;
}

}  // namespace

void SynchronizeColor::on_start() {
  // Own-object target, first match wins; fixed for the component's life.
  if (auto* i = get_component<Image>()) {
    img = i;
  } else if (auto* t = get_component<Text>()) {
    txt = t;
  } else if (auto* p = get_component<ParticleSystem>()) {
    particle = p;
    mat = own_particle_material(object());
    // A missing material matters only in own-object mode; list mode never touches mat, so nothing
    // is reported there.
    if (!mat && !shouldChangeParticleMatColor) report_missing("ParticleRenderer (for the particle tint)");
  } else if (auto* l = get_component<Light>()) {
    light = l;
  } else if (!shouldChangeParticleMatColor) {
    report_missing("Image, Text, ParticleSystem or Light");
  }
  if (!shouldChangeParticleMatColor) return;
  // One material per listed particle system, so entry k of both lists pair up.
  for (std::size_t k = 0; k < _ParticleSystem.size(); ++k) {
    ParticleSystem* ps = _ParticleSystem[k].get();
    AssetRef<Material> m = ps ? own_particle_material(ps->object()) : nullptr;
    if (!m) report_missing_entry("_ParticleSystem[" + std::to_string(k) + "]", "particle system with a ParticleRenderer");
    // Null is pushed as well, because skipping it would shift later entries. If the second of
    // three systems has no renderer the list becomes material, null, material, and index 2 still
    // belongs to the third system.
    _MaterialList.push_back(std::move(m));
  }
}

// With no colours configured this returns white and leaves num at the previous pick, so picked()
// does not change.
Color SynchronizeColor::GetColor() {
  if (colors.empty()) return Color{1, 1, 1, 1};
  num = random::range(0, static_cast<int>(colors.size()));
  return colors[static_cast<std::size_t>(num)];
}

void SynchronizeColor::OnBeat() {
  SoundSyncer::OnBeat();
  // The colour is drawn once, before the coroutine starts, so every target of this beat moves
  // toward the same one.
  restart_beat_routine("MoveToColor", MoveToColor(GetColor()));
}

// Assigns each listed component once per call and never waits for a frame. The two switches let
// MoveToColor handle images and texts before the particle tints and lights after them. An empty
// entry is reported by its index and the rest of the list is still processed.
void SynchronizeColor::step_lists(Color target, bool images_and_texts, bool lights) {
  // Read once, so all components of this call step by the same frame time.
  const float dt = time::delta();
  if (images_and_texts) {
    const auto images = _ImageList;  // held, so a new array set meanwhile cannot pull it away
    for (std::size_t i = 0; i < images.size(); ++i) {
      if (Image* image = images[i].get())
        image->color = beat::step_within_frame(image->color, target, timeToBeat, dt);
      else
        report_missing_entry("_ImageList[" + std::to_string(i) + "]", "Image");
    }
    const auto texts = _TextList;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (Text* text = texts[i].get())
        text->color = beat::step_within_frame(text->color, target, timeToBeat, dt);
      else
        report_missing_entry("_TextList[" + std::to_string(i) + "]", "Text");
    }
  }
  if (lights) {
    const auto list = _Lights;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (Light* l = list[i].get())
        l->color = beat::step_within_frame(l->color, target, timeToBeat, dt);
      else
        report_missing_entry("_Lights[" + std::to_string(i) + "]", "Light");
    }
  }
}

// The material must not be null, since it is dereferenced at once. Both parameters are by value
// because the coroutine frame then keeps its own copies across each co_await.
Routine SynchronizeColor::move_tint(AssetRef<Material> material, Color target) {
  const Color start = tint_of(*material);
  float elapsed = 0;
  Color value = start;
  // If the tint already counts as arrived, the routine ends without writing or waiting for a
  // frame.
  while (!beat::arrived(value, target)) {
    // Interpolates from the fixed start, not from the last value, so the result depends on elapsed
    // time alone. The fraction is taken before elapsed advances: at 0.02 s a frame, the steps use
    // 0, 0.02, 0.04 and so on.
    value = beat::interpolate(start, target, beat::rise_fraction(elapsed, timeToBeat));
    elapsed += time::delta();
    material->set_color(kTint, value);
    co_await next_frame();
  }
}

Routine SynchronizeColor::MoveToColor(Color target) {
  if (shouldChangeParticleMatColor) {
    step_lists(target, true, false);
    // The tints move one after another, each over the rise plus one frame.
    const std::size_t count = _ParticleSystem.size();
    for (std::size_t k = 0; k < count; ++k) {
      // The size test covers systems added to the list after on_start, which have no material
      // here; the null test covers entries that had no renderer.
      if (k >= _MaterialList.size() || !_MaterialList[k]) continue;  // said once at start
      Routine tint = move_tint(_MaterialList[k], target);
      // Each tint is awaited before the next begins, so with three tints still to move the lights
      // below step only after three full moves.
      co_await std::move(tint);
    }
    step_lists(target, false, true);
    // Cleared only after the last list, so images and texts that stepped first also wait for the
    // tints before they ease back.
    m_IsBeat = false;
    co_return;
  }
  // Own-object mode: the object is looked at again with the start's priority.
  if (get_component<Image>()) {
    // The branch follows the components present now, but the handle comes from on_start. An image
    // added later therefore selects this branch with a null img, and the beat just clears the
    // flag.
    if (Image* i = img.get()) {
      Routine move = move_to(target, [i] { return i->color; },
                             beat::write_through(img, [](Image& m, Color c) { m.color = c; }));
      co_await std::move(move);
    }
  } else if (get_component<Text>()) {
    if (Text* t = txt.get()) {
      Routine move = move_to(target, [t] { return t->color; },
                             beat::write_through(txt, [](Text& m, Color c) { m.color = c; }));
      co_await std::move(move);
    }
  } else if (get_component<ParticleSystem>()) {
    if (mat) {
      Routine tint = move_tint(mat, target);
      co_await std::move(tint);
    }
  } else if (get_component<Light>()) {
    // The light gets one assignment with no frame wait, unlike the image, text and tint moves
    // above.
    if (Light* l = light.get()) l->color = beat::step_within_frame(l->color, target, timeToBeat, time::delta());
  }
  m_IsBeat = false;
}

void SynchronizeColor::ease_back_all() {
  const float dt = time::delta();
  // Shared by all target kinds, so they use one rest colour, rate and frame time.
  auto ease = [&](Color c) { return beat::ease_back(c, defaultColor, TotalTimeT, dt); };
  if (shouldChangeParticleMatColor) {
    for (const Ref<Image>& r : _ImageList)
      if (Image* i = r.get()) i->color = ease(i->color);
    for (const Ref<Text>& r : _TextList)
      if (Text* t = r.get()) t->color = ease(t->color);
    // The particle list can change length after on_start while the material list does not, so the
    // shorter length bounds the index.
    const std::size_t count = std::min(_ParticleSystem.size(), _MaterialList.size());
    for (std::size_t k = 0; k < count; ++k)
      if (const AssetRef<Material>& m = _MaterialList[k]) m->set_color(kTint, ease(tint_of(*m)));
    for (const Ref<Light>& r : _Lights)
      if (Light* l = r.get()) l->color = ease(l->color);
    return;
  }
  // Chosen by the cached handles alone. on_start fills just one kind of target, so the order of
  // these tests does not change the outcome.
  if (Image* i = img.get())
    i->color = ease(i->color);
  else if (Text* t = txt.get())
    t->color = ease(t->color);
  else if (particle && mat)
    mat->set_color(kTint, ease(tint_of(*mat)));
  else if (Light* l = light.get())
    l->color = ease(l->color);
}

void SynchronizeColor::OnUpdate() {
  SoundSyncer::OnUpdate();
  // Tested after the base update, so a change made to the flag there already counts in this frame.
  if (m_IsBeat) return;
  ease_back_all();
}

void register_synchronize_color_class() {
  // The cached handles and materials are not registered, since on_start derives them from the
  // object and the lists.
  define_class<SynchronizeColor>("SynchronizeColor", [](auto& c) {
    synchronizer_fields(c);
    c.field("shouldChangeParticleMatColor", &SynchronizeColor::shouldChangeParticleMatColor);
    c.field("colors", &SynchronizeColor::colors);
    c.field("defaultColor", &SynchronizeColor::defaultColor);
    c.field("_ImageList", &SynchronizeColor::_ImageList);
    c.field("_TextList", &SynchronizeColor::_TextList);
    c.field("_ParticleSystem", &SynchronizeColor::_ParticleSystem);
    c.field("_Lights", &SynchronizeColor::_Lights);
  });
}

}  // namespace kestrava
