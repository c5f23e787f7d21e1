#pragma once
// The particle module's classes ("ParticleSystem", "ParticleRenderer", "Light", "LensFlare"),
// registered by the engine's start-up (engine/startup).
namespace kestrava::particles {

void register_particle_classes();

}  // namespace kestrava::particles
