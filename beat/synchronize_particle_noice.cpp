/*
 * Drives particle noise strength, either as one value or as three per-axis values, depending on
 * the module's separate_axes switch. A beat starts a routine that picks the form and moves it to
 * its beat target; the frame update eases the form in use at that moment back to its rest value
 * while m_IsBeat is clear.
 */
#include "beat/synchronize_particle_noice.h"

#include "beat/beat_fields.h"
#include "beat/write_through.h"
#include "platform/particles.h"

namespace kestrava {

namespace {

// Strengths are read as the constant of their curve and written back as constants.
Vec3 axis_strengths(const ParticleNoiseModule& n) {
  // Together with the setter below this lets the three curves be moved as one Vec3, so the axes
  // share a single clock.
  return {n.strength_x.constant(), n.strength_y.constant(), n.strength_z.constant()};
}
void set_axis_strengths(ParticleNoiseModule& n, Vec3 v) {
  n.strength_x.set_constant(v.x);
  n.strength_y.set_constant(v.y);
  n.strength_z.set_constant(v.z);
}

}  // namespace

void SynchronizeParticleNoice::OnBeat() {
  SoundSyncer::OnBeat();
  // Both targets are passed because the choice between them is made inside the routine, from the
  // module's state.
  restart_beat_routine("ParticleNoice", ParticleNoice(max, _beatNoice));
}

Routine SynchronizeParticleNoice::ParticleNoice(float target, Vec3 vector_target) {
  ParticleSystem* ps = get_component<ParticleSystem>();
  // Ending here leaves m_IsBeat as it was, since this path does not touch the flag.
  if (!ps) co_return;  // said by the per-frame step, which then does nothing
  Ref<ParticleSystem> ref(ps);
  // The switch is looked at once: turning it over meanwhile changes the ease-backs that follow only.
  if (ps->noise.separate_axes) {
    // The start is read from the live module and the writes go through ref, so the move takes in
    // whatever strength the last ease-back left.
    Routine move = move_to(vector_target, [ps] { return axis_strengths(ps->noise); },
                           beat::write_through(ref, [](ParticleSystem& p, Vec3 v) { set_axis_strengths(p.noise, v); }));
    co_await std::move(move);
  } else {
    Routine move = move_to(target, [ps] { return ps->noise.strength().constant(); },
                           beat::write_through(ref, [](ParticleSystem& p, float v) { p.noise.strength().set_constant(v); }));
    co_await std::move(move);
  }
}

void SynchronizeParticleNoice::OnUpdate() {
  ParticleSystem* ps = driven<ParticleSystem>("ParticleSystem");
  if (!ps) return;
  SoundSyncer::OnUpdate();
  if (m_IsBeat) return;
  const float dt = time::delta();
  ParticleNoiseModule& n = ps->noise;
  // The switch is read every frame. If it is turned on after a beat raised the single strength,
  // the axes ease from here on and the single strength is no longer eased by this branch.
  if (n.separate_axes)
    set_axis_strengths(n, beat::ease_back(axis_strengths(n), _restNoice, TotalTimeT, dt));
  else
    n.strength().set_constant(beat::ease_back(n.strength().constant(), min, TotalTimeT, dt));
}

void register_synchronize_particle_noice_class() {
  define_class<SynchronizeParticleNoice>("SynchronizeParticleNoice", [](auto& c) {
    synchronizer_fields(c);
    c.field("max", &SynchronizeParticleNoice::max);
    c.field("min", &SynchronizeParticleNoice::min);
    c.field("_beatNoice", &SynchronizeParticleNoice::_beatNoice);
    c.field("_restNoice", &SynchronizeParticleNoice::_restNoice);
  });
}

}  // namespace kestrava
