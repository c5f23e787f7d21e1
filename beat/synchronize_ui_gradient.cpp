/*
 * Each beat restarts one routine for every enabled part of the gradient, and the per-frame step
 * eases the same values back to rest once `m_IsBeat` is clear. The routines write straight to the
 * gradient, except for a `BySpeed` rotation: there the beat moves only the speed in `current`, and
 * the per-frame step turns the gradient by it. All parts share the one `m_IsBeat`, so while it is
 * set none of them is eased.
 */
#include "beat/synchronize_ui_gradient.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"

namespace kestrava {


void SynchronizeUIGradient::OnBeat() {
  SoundSyncer::OnBeat();
  // Each part has its own routine name, so restarting one leaves the moves of the others running.
  if (IsSynchronizeOffset) restart_beat_routine("UIGradientOffset", UIGradientOffset(maxGradiant));
  if (IsSynchronizeVerticleHorizontalOffset)
    restart_beat_routine("UIGradientVerticleAndHorizontalOffset", UIGradientVerticleAndHorizontalOffset(maxVhOffset));
  if (IsSynchronizeRotation) restart_beat_routine("UIGradientRotation", UIGradientRotation(gradiantRotateMax));
}

Routine SynchronizeUIGradient::UIGradientOffset(float target) {
  UIGradient* g = get_component<UIGradient>();
  if (!IsSynchronizeOffset || !g) {
    // No move runs on this path, so the beat flag is cleared here; left set, it would keep
    // `OnUpdate` from easing any part back.
    m_IsBeat = false;
    co_return;
  }
  Routine move = move_to(target, [g] { return g->offset; },
                         beat::write_through(Ref<UIGradient>(g), [](UIGradient& e, float v) { e.offset = v; }));
  co_await std::move(move);
}

Routine SynchronizeUIGradient::UIGradientVerticleAndHorizontalOffset(Vec2 target) {
  UIGradient* g = get_component<UIGradient>();
  if (!IsSynchronizeVerticleHorizontalOffset || !g) {
    m_IsBeat = false;
    co_return;
  }
  Routine move = move_to(target, [g] { return g->offset2; },
                         beat::write_through(Ref<UIGradient>(g), [](UIGradient& e, Vec2 v) { e.offset2 = v; }));
  co_await std::move(move);
}

Routine SynchronizeUIGradient::UIGradientRotation(float target) {
  UIGradient* g = get_component<UIGradient>();
  if (!IsSynchronizeRotation || !g) {
    m_IsBeat = false;
    co_return;
  }
  if (rotatinType == RotationType::BySpeed) {
    // The value moved is a member of this object and not of the gradient, so it is written
    // directly, without the guarded reference the other moves use.
    Routine move = move_to(target, [this] { return current; }, [this](float v) { current = v; });
    co_await std::move(move);
  } else if (rotatinType == RotationType::Inherent) {
    Routine move = move_to(target, [g] { return g->rotation; },
                           beat::write_through(Ref<UIGradient>(g), [](UIGradient& e, float v) { e.rotation = v; }));
    co_await std::move(move);
  } else {
    m_IsBeat = false;  // a type that names no member drives nothing
  }
}

void SynchronizeUIGradient::OnUpdate() {
  UIGradient* g = driven<UIGradient>("UIGradient");
  if (!g) return;
  const float dt = time::delta();
  // The turn comes before the `m_IsBeat` test below, so the gradient keeps spinning during a beat,
  // when `current` is at its fastest.
  if (IsSynchronizeRotation && rotatinType == RotationType::BySpeed) {
    // Only past +180 is wrapped: a negative speed turns on without bound.
    if (g->rotation > 180) g->rotation = rotaionVal;
    // The step is added after the wrap, so the angle may stand past 180 until the next frame. With
    // `current` at 90 and a frame of 1/30 s, 179 becomes 182; the next frame sets it to -180 and
    // then turns it to -177.
    g->rotation = g->rotation + dt * current;
  }
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  if (IsSynchronizeOffset) g->offset = beat::ease_back(g->offset, minGradiant, TotalTimeT, dt);
  if (IsSynchronizeVerticleHorizontalOffset) g->offset2 = beat::ease_back(g->offset2, minVgOffset, TotalTimeT, dt);
  if (IsSynchronizeRotation) {
    // What settles depends on the type: `BySpeed` eases the speed, so with a nonzero
    // `gradiantRotateMin` the spin goes on between beats, while `Inherent` eases the angle itself.
    if (rotatinType == RotationType::BySpeed)
      current = beat::ease_back(current, gradiantRotateMin, TotalTimeT, dt);
    else if (rotatinType == RotationType::Inherent)
      g->rotation = beat::ease_back(g->rotation, gradiantRotateMin, TotalTimeT, dt);
  }
}

// The strings are the names the fields are registered under, odd spellings included, so correcting
// one here would change the name it is found by. `current` and `rotaionVal` are left out because
// they are working state.
void register_synchronize_ui_gradient_class() {
  define_class<SynchronizeUIGradient>("SynchronizeUIGradient", [](auto& c) {
    synchronizer_fields(c);
    c.field("IsSynchronizeOffset", &SynchronizeUIGradient::IsSynchronizeOffset);
    c.field("IsSynchronizeVerticleHorizontalOffset", &SynchronizeUIGradient::IsSynchronizeVerticleHorizontalOffset);
    c.field("IsSynchronizeRotation", &SynchronizeUIGradient::IsSynchronizeRotation);
    c.field("IsSynchronizeTwoColor", &SynchronizeUIGradient::IsSynchronizeTwoColor);
    c.field("IsSynchronizeFourColor", &SynchronizeUIGradient::IsSynchronizeFourColor);
    c.field("maxGradiant", &SynchronizeUIGradient::maxGradiant);
    c.field("minGradiant", &SynchronizeUIGradient::minGradiant);
    c.field("maxVhOffset", &SynchronizeUIGradient::maxVhOffset);
    c.field("minVgOffset", &SynchronizeUIGradient::minVgOffset);
    c.field("rotatinType", &SynchronizeUIGradient::rotatinType);
    c.field("gradiantRotateMax", &SynchronizeUIGradient::gradiantRotateMax);
    c.field("gradiantRotateMin", &SynchronizeUIGradient::gradiantRotateMin);
  });
}

}  // namespace kestrava
