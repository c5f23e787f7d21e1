#pragma once
// Particle systems: a `ParticleSystem` component simulates sprites in the canvas plane (its modules are
// plain data that scene data, theme data and synchronizers read and write), and a `ParticleRenderer`
// on the same object says how they are drawn. docs/particles.md describes every field for authors.
//
// Units are the units of the object's space (canvas units for objects under a canvas); angles are
// degrees, counter-clockwise with y up; times are seconds of frame time, scaled by the global time
// scale and by the main module's simulation speed.
#include <cstdint>
#include <string>
#include <vector>

#include "common/vector_math.h"
#include "platform/asset.h"
#include "platform/material.h"
#include "platform/scene.h"

namespace kestrava {

// ---- Curves, gradients and values that are a constant or random --------------------------------

// A key of a curve. Keys with tangents (slopes, value per unit of time) on both sides of a segment
// interpolate smoothly (cubic Hermite); otherwise the segment is linear.
struct CurveKey {
  float time = 0;
  float value = 0;
  float in_tangent = 0;
  float out_tangent = 0;
  bool has_tangents = false;
  friend bool operator==(const CurveKey&, const CurveKey&) = default;
};

// A curve over 0..1 (normalised lifetime or system time). Before the first key it holds the first
// value, after the last the last; without keys it is 1 everywhere.
struct ParticleCurve {
  std::vector<CurveKey> keys;  // sorted by time
  float evaluate(float t) const;
  static ParticleCurve constant(float v) { return {{{0, v}, {1, v}}}; }
  static ParticleCurve line(float from, float to) { return {{{0, from}, {1, to}}}; }
  friend bool operator==(const ParticleCurve&, const ParticleCurve&) = default;
};

enum class CurveMode { constant, curve, two_curves, two_constants };

// A value that is a constant, a curve (times a multiplier), random between two constants or random
// between two curves. Synchronizers treat it by its constant: reading `constant()` gives the constant
// as stored (`constant_max`, also in the other modes) and `set_constant` turns it into that constant.
struct MinMaxCurve {
  CurveMode mode = CurveMode::constant;
  float constant_min = 0;
  float constant_max = 0;  // the constant in constant mode
  ParticleCurve curve_min;
  ParticleCurve curve_max;  // the curve in curve mode
  float curve_multiplier = 1;

  MinMaxCurve() = default;
  MinMaxCurve(float v) : constant_max(v) {}  // NOLINT: a constant reads naturally as a curve
  static MinMaxCurve between(float lo, float hi) {
    MinMaxCurve c(hi);
    c.mode = CurveMode::two_constants;
    c.constant_min = lo;
    return c;
  }
  static MinMaxCurve of_curve(ParticleCurve curve, float multiplier = 1) {
    MinMaxCurve c;
    c.mode = CurveMode::curve;
    c.curve_max = std::move(curve);
    c.curve_multiplier = multiplier;
    return c;
  }

  float constant() const { return constant_max; }
  void set_constant(float v) {
    mode = CurveMode::constant;
    constant_max = v;
  }
  // t: position on the curves (0..1); pick: 0..1, where between min and max a random mode lands.
  float evaluate(float t, float pick = 1) const;
  friend bool operator==(const MinMaxCurve&, const MinMaxCurve&) = default;
};

struct GradientKey {
  float time = 0;
  Color color;
  friend bool operator==(const GradientKey&, const GradientKey&) = default;
};

// A colour gradient over 0..1, linear between keys (each RGBA channel); white without keys.
struct ColorGradient {
  std::vector<GradientKey> keys;  // sorted by time
  Color evaluate(float t) const;
  friend bool operator==(const ColorGradient&, const ColorGradient&) = default;
};

// A colour that is a constant or random between two (each channel picked with one random number).
struct MinMaxColor {
  bool random_between_two = false;
  Color color_min;
  Color color_max;  // the colour when constant
  MinMaxColor() = default;
  MinMaxColor(Color c) : color_max(c) {}  // NOLINT
  static MinMaxColor between(Color a, Color b) {
    MinMaxColor c(b);
    c.random_between_two = true;
    c.color_min = a;
    return c;
  }
  Color evaluate(float pick) const;
  friend bool operator==(const MinMaxColor&, const MinMaxColor&) = default;
};

// ---- Modules --------------------------------------------------------------------------------

enum class SimulationSpace { local, world };

struct ParticleMainModule {
  float duration = 5;             // one cycle of emission, seconds (at least 0.05)
  bool looping = true;
  MinMaxCurve start_delay = 0;    // seconds before the first cycle, picked at each play
  MinMaxCurve start_lifetime = 5; // the curves of these run over the system's cycle (0..1)
  MinMaxCurve start_speed = 100;  // units per second along the shape's direction
  MinMaxCurve start_size = 20;    // units across
  MinMaxCurve start_rotation = 0; // degrees
  MinMaxColor start_color;
  float gravity = 0;              // units per second squared, pulling towards -y of the world
  SimulationSpace simulation_space = SimulationSpace::local;
  float simulation_speed = 1;     // playback speed factor; 0 holds the system still
  std::int32_t max_particles = 1000;
  bool play_on_start = true;
  bool auto_random_seed = true;   // false: every play makes the same particles from random_seed
  std::uint32_t random_seed = 0;
};

struct ParticleBurst {
  float time = 0;            // seconds into the cycle
  MinMaxCurve count = 30;    // particles per burst (rounded)
  std::int32_t cycles = 1;   // how many times it fires in one system cycle
  float interval = 0.01f;    // seconds between its cycles
};

struct ParticleEmissionModule {
  bool enabled = true;
  MinMaxCurve rate_over_time = 10;  // particles per second, over the system's cycle
  std::vector<ParticleBurst> bursts;
};

enum class EmitterShape { circle, cone, box, edge };

// Where particles start and which way they fly, in the canvas plane. Cone, box and edge emit along +y
// of the shape (rotate the shape or the object to aim them); a circle emits outwards.
struct ParticleShapeModule {
  bool enabled = true;
  EmitterShape shape = EmitterShape::cone;
  float radius = 25;               // circle and cone: radius; edge: half its length
  float radius_thickness = 1;      // circle: 1 fills the disc, 0 emits from its rim only
  float arc = 360;                 // circle: degrees of the circle used, from +x counter-clockwise
  float angle = 25;                // cone: half opening angle at its rim, degrees
  Vec3 box_size{100, 100, 0};      // box: its size (x, y; z unused in the plane)
  Vec3 position{};                 // offset of the shape in the object's space
  float rotation = 0;              // turn of the shape about the plane's normal, degrees
};

struct ParticleColorOverLifetimeModule {
  bool enabled = false;
  ColorGradient color;  // multiplies the start colour over the normalised lifetime
};

// Size over the normalised lifetime. With separate_axes off, x and x_multiplier scale both sides;
// with it on, x and y scale width and height. z is kept for data written with depth in mind and does
// not show in the plane.
struct ParticleSizeOverLifetimeModule {
  bool enabled = false;
  bool separate_axes = false;
  MinMaxCurve x = 1, y = 1, z = 1;
  float x_multiplier = 1, y_multiplier = 1, z_multiplier = 1;
};

// A smooth, deterministic noise field that pushes particles around: strength is a speed in units per
// second (over the normalised lifetime); with separate_axes each axis has its own strength, else
// strength_x serves all axes. frequency is in cycles per unit, scroll_speed in cycles per second.
struct ParticleNoiseModule {
  bool enabled = false;
  bool separate_axes = false;
  MinMaxCurve strength_x = 1, strength_y = 1, strength_z = 1;
  float frequency = 0.01f;
  float scroll_speed = 0;

  MinMaxCurve& strength() { return strength_x; }
  const MinMaxCurve& strength() const { return strength_x; }
};

// One live particle, in the simulation space.
struct Particle {
  Vec3 position;
  Vec3 velocity;
  float age = 0;
  float lifetime = 1;
  float start_size = 1;
  float rotation = 0;  // degrees
  Color start_color;
  std::uint32_t seed = 0;  // its own random: offsets in the noise field, picks between curves
};

class ParticleSystem : public Component {
 public:
  ParticleMainModule main;
  ParticleEmissionModule emission;
  ParticleShapeModule shape;
  ParticleColorOverLifetimeModule color_over_lifetime;
  ParticleSizeOverLifetimeModule size_over_lifetime;
  ParticleNoiseModule noise;

  // Playing emits and moves particles; stopping emission lets the live ones finish; pausing holds
  // everything; clearing removes the live particles.
  void play();
  void pause();
  void stop(bool clear_particles = false);
  void clear();
  // Emits n particles at once (also while stopped), as a burst would.
  void emit(int n);
  // Advances by dt seconds of frame time (simulation speed applies); the late pass calls it with the
  // frame time, so a time scale of 0 freezes the system.
  void simulate(float dt);

  bool is_playing() const { return playing_ && !paused_; }
  bool is_paused() const { return paused_; }
  bool is_emitting() const { return playing_ && emitting_; }
  // Playing, or particles still alive.
  bool is_alive() const { return is_emitting() || !particles_.empty(); }
  // Seconds into the current cycle (0 during the start delay).
  float time() const { return cycle_time_; }
  std::size_t particle_count() const { return particles_.size(); }
  const std::vector<Particle>& particles() const { return particles_; }

  // Size (width, height) and colour of a live particle now, modules applied (renderer tint not).
  Vec2 particle_size(const Particle& p) const;
  Color particle_color(const Particle& p) const;

  void on_start() override;
  void on_late_update() override;

  // Public for the operation registry ("Play", "Stop", "Pause", "Clear").
  void Play() { play(); }
  void Stop() { stop(false); }
  void Pause() { pause(); }
  void Clear() { clear(); }

 private:
  void reseed();
  void emit_one(float age, float cycle_fraction);
  void run_cycle(float dt);
  void move_particles(float dt);

  std::vector<Particle> particles_;
  bool playing_ = false, paused_ = false, emitting_ = false;
  float delay_left_ = 0;
  float cycle_time_ = 0;
  float rate_carry_ = 0;
  double noise_time_ = 0;
  std::uint64_t random_state_ = 0;
  bool seeded_ = false;
};

enum class ParticleBlend {
  from_material,  // additive when the material's shader name has "Additive", else alpha-blended
  alpha_blended,
  additive,
};

enum class ParticleSortMode { none, oldest_in_front, youngest_in_front };

// How the particle system on the same object is drawn: each particle a sprite of `texture` (else the
// material's "_MainTex", else a soft round dot), tinted by its colour and the material's "_TintColor".
// Particles draw in the canvas's draw order at the renderer's place in the tree, so UI before it is
// behind them and UI after it in front.
class ParticleRenderer : public Component {
 public:
  AssetRef<Asset> texture;  // a texture or sprite; null: the material's or the built-in dot
  ParticleBlend blend = ParticleBlend::from_material;
  float min_particle_size = 0;    // fraction of the viewport height a particle is at least
  float max_particle_size = 0.5f; // and at most
  ParticleSortMode sort_mode = ParticleSortMode::none;

  // The material as authored (shared with every renderer that names it).
  const AssetRef<Material>& shared_material() const { return shared_material_; }
  // Setting it drops this renderer's own instance; the next material() copies the new one.
  void set_shared_material(AssetRef<Material> material);
  // This renderer's own instance, copied from the shared material on first use (a default particle
  // material when there is none), so tinting it changes this renderer only.
  const AssetRef<Material>& material();
  bool has_material_instance() const { return material_ != nullptr; }
  // The own instance when there is one, else the shared material (null without either).
  const Material* material_in_use() const { return material_ ? material_.get() : shared_material_.get(); }

  // The blend the draws use, with from_material resolved.
  ParticleBlend resolved_blend() const;
  // "_TintColor" of the material in use (own instance, else shared), white without one.
  Color tint() const;

 private:
  AssetRef<Material> shared_material_;
  AssetRef<Material> material_;
};

// The name of the default particle material's shader, used when a renderer has no material.
inline constexpr const char* kDefaultParticleShader = "Particles/Alpha Blended";

}  // namespace kestrava
