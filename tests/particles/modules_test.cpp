// The modules: shapes, gravity, simulation space, colour and size over lifetime (per axis), noise
// strengths read and written as constants, curves, determinism, and the renderer's own material.
#include <cmath>

#include "tests/particles/particle_fixtures.h"

namespace kestrava::testing {
namespace {

using ModulesTest = ParticleTest;

// Checks the particle modules by setting them on a system, emitting a fixed number of particles,
// stepping time by hand and comparing the outcome with values worked out beforehand. The system
// tests start from quiet_system(), which has no rate, speed or shape, so what moves or changes
// comes from the settings a test adds. Curves, gradients and noise strengths are also evaluated
// directly, without a system. Random placement is checked by bounds, while the seed test compares
// whole runs value by value. Lengths are measured in x and y alone, since the shapes lie in the
// plane.
float length2d(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

TEST_F(ModulesTest, CurvesInterpolateLinearlyOrSmoothlyAndHoldTheirEnds) {
  // A triangle that peaks at 0.5: times 0.25 and 0.75 both lie halfway along a side and give 0.5.
  // Times before the first key or after the last take that key's value.
  ParticleCurve linear{{{0, 0}, {0.5f, 1}, {1, 0}}};
  EXPECT_FLOAT_EQ(linear.evaluate(-1), 0);
  EXPECT_FLOAT_EQ(linear.evaluate(0.25f), 0.5f);
  EXPECT_FLOAT_EQ(linear.evaluate(0.75f), 0.5f);
  EXPECT_FLOAT_EQ(linear.evaluate(2), 0);
  EXPECT_FLOAT_EQ(ParticleCurve{}.evaluate(0.3f), 1) << "no keys: 1";
  // Flat tangents ease in and out: a quarter of the way gives less than a quarter of the rise.
  ParticleCurve smooth{{{0, 0, 0, 0, true}, {1, 1, 0, 0, true}}};
  EXPECT_FLOAT_EQ(smooth.evaluate(0.5f), 0.5f);
  // With flat tangents the cubic is 3t² - 2t³, so t = 0.25 gives 0.1875 - 0.03125 = 0.15625,
  // against 0.25 on a straight line. At 0.5 both agree, so only this point tells them apart.
  EXPECT_NEAR(smooth.evaluate(0.25f), 0.15625f, 1e-6);

  // The first argument is the time in the life, the second the random blend. A constant ignores
  // both, between(2, 4) at blend 0.25 gives 2 + 0.25 x 2 = 2.5, and a curve is scaled by its
  // multiplier: 0.3 x 10 = 3.
  EXPECT_FLOAT_EQ(MinMaxCurve(3).evaluate(0.7f, 0.2f), 3);
  EXPECT_FLOAT_EQ(MinMaxCurve::between(2, 4).evaluate(0, 0.25f), 2.5f);
  EXPECT_FLOAT_EQ(MinMaxCurve::of_curve(ParticleCurve::line(0, 1), 10).evaluate(0.3f), 3);
  ColorGradient g{{{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0}}}};
  const Color mid = g.evaluate(0.5f);
  EXPECT_FLOAT_EQ(mid.r, 0.5f);
  EXPECT_FLOAT_EQ(mid.b, 0.5f);
  EXPECT_FLOAT_EQ(mid.a, 0.5f);
}

TEST_F(ModulesTest, ShapesPlaceAndAimParticlesInThePlane) {
  struct Case {
    EmitterShape shape;
    const char* name;
  };
  for (Case c : {Case{EmitterShape::circle, "circle"}, Case{EmitterShape::cone, "cone"}, Case{EmitterShape::box, "box"},
                 Case{EmitterShape::edge, "edge"}}) {
    // Each shape gets a restarted engine and a new system, so its 300 particles are the only ones
    // the inner loop sees.
    engine_.restart();
    ParticleSystem& ps = quiet_system();
    ps.shape.enabled = true;
    ps.shape.shape = c.shape;
    ps.shape.radius = 50;
    ps.shape.angle = 30;
    ps.shape.box_size = {40, 20, 0};
    ps.main.start_speed = 10;
    ps.emit(300);
    for (const Particle& p : ps.particles()) {
      const Vec3 at = p.position, v = p.velocity;
      EXPECT_EQ(at.z, 0) << c.name;
      // The shape decides the direction only; the length of the velocity stays the start speed of
      // 10.
      EXPECT_NEAR(length2d(v), 10, 1e-3) << c.name;
      switch (c.shape) {
        case EmitterShape::circle:
          EXPECT_LE(length2d(at), 50.001f);
          // The cross product is zero when velocity and position lie along one line through the
          // centre. It grows with both radius (up to 50) and speed (10), hence a wider tolerance
          // than for the speed alone.
          EXPECT_NEAR(v.x * at.y - v.y * at.x, 0, 1e-2) << "flies outwards from the centre";
          break;
        case EmitterShape::cone:
          EXPECT_EQ(at.y, 0);
          EXPECT_LE(std::abs(at.x), 50.0f);
          // At speed 10, a tilt of at most 30 degrees from +y leaves a y part of at least 10 x cos
          // 30, about 8.66.
          EXPECT_GE(v.y, 10 * std::cos(30 * kDegToRad) - 1e-3f) << "within the cone's angle";
          // The product is negative only if a particle left of the centre leans right or the
          // reverse.
          EXPECT_GE(v.x * at.x, -1e-3f) << "opens outwards";
          break;
        case EmitterShape::box:
          // box_size is the full extent, so 40 by 20 around the origin reaches 20 to each side and
          // 10 up and down.
          EXPECT_LE(std::abs(at.x), 20.0f);
          EXPECT_LE(std::abs(at.y), 10.0f);
          EXPECT_FLOAT_EQ(v.y, 10);
          break;
        case EmitterShape::edge:
          EXPECT_EQ(at.y, 0);
          EXPECT_LE(std::abs(at.x), 50.0f);
          EXPECT_FLOAT_EQ(v.y, 10);
          break;
      }
    }
  }
}

TEST_F(ModulesTest, CircleRimOnlyWithThicknessZeroAndShapeTurnAndOffset) {
  ParticleSystem& ps = quiet_system();
  ps.shape.enabled = true;
  ps.shape.shape = EmitterShape::circle;
  ps.shape.radius = 30;
  ps.shape.radius_thickness = 0;
  ps.emit(50);
  for (const Particle& p : ps.particles()) EXPECT_NEAR(length2d(p.position), 30, 1e-3);
  // Drops the circle's particles; without this the loop below would also test them against the
  // edge.
  ps.clear();
  ps.shape.shape = EmitterShape::edge;
  // An unturned edge runs along x. Turned by 90 degrees it runs along y, so every particle shares
  // the offset's x of 5 while y varies.
  ps.shape.rotation = 90;
  ps.shape.position = {5, 7, 0};
  ps.main.start_speed = 1;
  ps.emit(20);
  for (const Particle& p : ps.particles()) {
    EXPECT_NEAR(p.position.x, 5, 1e-4) << "the edge turned upright, moved by the offset";
    EXPECT_NEAR(p.velocity.x, -1, 1e-5) << "+y turned by 90 degrees is -x";
  }
}

TEST_F(ModulesTest, GravityPullsDownAndLocalSpaceFollowsTheObject) {
  ParticleSystem& ps = quiet_system();
  ps.main.gravity = 100;
  ps.emit(1);
  ps.simulate(1.0f);
  // From rest, 100 units per second squared for one second gives a downward speed of 100.
  EXPECT_NEAR(ps.particles()[0].velocity.y, -100, 1e-3);
  // Local space: positions stay relative to the object when it moves; world space: they stay put.
  ParticleSystem& local = quiet_system("Local");
  // Only this system has its space set; the one named local relies on the default.
  ParticleSystem& world = quiet_system("World");
  world.main.simulation_space = SimulationSpace::world;
  // Both objects move before emitting, so the birth positions already differ: 0 relative to the
  // object in local space, 100 in the world.
  local.transform().set_position({100, 0, 0});
  world.transform().set_position({100, 0, 0});
  local.emit(1);
  world.emit(1);
  EXPECT_FLOAT_EQ(local.particles()[0].position.x, 0);
  EXPECT_FLOAT_EQ(world.particles()[0].position.x, 100);
  // A move after the birth must not drag the world-space particle along, even once a step has run.
  world.transform().set_position({300, 0, 0});
  world.simulate(0.1f);
  EXPECT_FLOAT_EQ(world.particles()[0].position.x, 100);
  // Turned upside down, a local system's gravity still pulls towards the world's -y: its +y.
  local.transform().set_euler_angles({0, 0, 180});
  local.main.gravity = 10;
  local.simulate(1.0f);
  EXPECT_NEAR(local.particles()[0].velocity.y, 10, 1e-3);
}

TEST_F(ModulesTest, SizeOverLifetimeOneCurveScalesBothSides) {
  ParticleSystem& ps = quiet_system();
  ps.main.start_size = 20;
  ps.main.start_lifetime = 2;
  ps.size_over_lifetime.enabled = true;
  ps.size_over_lifetime.x = MinMaxCurve::of_curve(ParticleCurve::line(1, 0));
  ps.size_over_lifetime.x_multiplier = 3;
  ps.size_over_lifetime.y_multiplier = 100;  // not used without separate axes
  ps.emit(1);
  ps.simulate(0.5f);  // a quarter of its life: curve 0.75
  const Vec2 s = ps.particle_size(ps.particles()[0]);
  // 20 x 0.75 x 3 = 45 on both sides. Had the y multiplier of 100 been used, the height would be
  // 1500.
  EXPECT_FLOAT_EQ(s.x, 20 * 0.75f * 3);
  EXPECT_FLOAT_EQ(s.y, s.x);
}

TEST_F(ModulesTest, SizeOverLifetimePerAxisUsesEachAxisAndItsMultiplier) {
  ParticleSystem& ps = quiet_system();
  ps.main.start_size = 10;
  ps.main.start_lifetime = 1;
  // Must be a reference: the loop below changes the multipliers of the system itself through it.
  auto& sol = ps.size_over_lifetime;
  sol.enabled = true;
  sol.separate_axes = true;
  sol.x = MinMaxCurve::of_curve(ParticleCurve::line(0, 1));
  sol.y = MinMaxCurve::of_curve(ParticleCurve::line(1, 0));
  sol.z = 5;
  ps.emit(1);
  ps.simulate(0.25f);
  struct Case {
    float xm, ym, zm, w, h;
  };
  // At a quarter of the life x is 0.25 and y is 0.75, so a start size of 10 gives 2.5 by 7.5.
  // Doubling the x multiplier changes the width only, halving y the height only, and z neither.
  for (Case c : {Case{1, 1, 1, 2.5f, 7.5f}, Case{2, 1, 1, 5, 7.5f}, Case{1, 0.5f, 1, 2.5f, 3.75f}, Case{1, 1, 9, 2.5f, 7.5f}}) {
    sol.x_multiplier = c.xm;
    sol.y_multiplier = c.ym;
    sol.z_multiplier = c.zm;
    // The size is worked out from the module's present settings when asked for, so no step is
    // needed between the cases.
    const Vec2 s = ps.particle_size(ps.particles()[0]);
    EXPECT_FLOAT_EQ(s.x, c.w) << c.xm << " " << c.ym << " " << c.zm;
    EXPECT_FLOAT_EQ(s.y, c.h) << c.xm << " " << c.ym << " " << c.zm;
  }
  sol.enabled = false;
  EXPECT_EQ(ps.particle_size(ps.particles()[0]).x, 10) << "off: the start size";
}

TEST_F(ModulesTest, ColourOverLifetimeMultipliesTheStartColour) {
  ParticleSystem& ps = quiet_system();
  ps.main.start_color = Color{1, 0.5f, 1, 1};
  ps.main.start_lifetime = 1;
  ps.color_over_lifetime.enabled = true;
  // Halfway the gradient is (0.5, 1, 1, 0.5). Multiplied by the start colour, red is 1 x 0.5,
  // green 0.5 x 1 and alpha 1 x 0.5, so each checked channel is 0.5 for its own reason.
  ps.color_over_lifetime.color = {{{0, {1, 1, 1, 1}}, {1, {0, 1, 1, 0}}}};
  ps.emit(1);
  ps.simulate(0.5f);
  const Color c = ps.particle_color(ps.particles()[0]);
  EXPECT_FLOAT_EQ(c.r, 0.5f);
  EXPECT_FLOAT_EQ(c.g, 0.5f);
  EXPECT_FLOAT_EQ(c.a, 0.5f);
}

TEST_F(ModulesTest, StartColourRandomBetweenTwoStaysBetween) {
  ParticleSystem& ps = quiet_system();
  ps.main.start_color = MinMaxColor::between({1, 0, 0, 1}, {0, 0, 1, 1});
  ps.emit(100);
  for (const Particle& p : ps.particles()) {
    // One blend factor t serves all channels: red is 1 - t and blue is t, so they add up to 1. A
    // separate random value per channel would break the sum.
    EXPECT_NEAR(p.start_color.r + p.start_color.b, 1, 1e-5);
    EXPECT_EQ(p.start_color.a, 1);
  }
}

TEST_F(ModulesTest, NoiseStrengthsReadAsTheirConstantAndAreWrittenBackAsConstants) {
  ParticleNoiseModule noise;
  noise.strength_x = MinMaxCurve::of_curve(ParticleCurve::line(0, 4), 2);
  // Sets the stored constant while the mode is still a curve, so the read below shows which of the
  // two constant() returns.
  noise.strength_x.constant_max = 1.5f;
  EXPECT_EQ(noise.strength().constant(), 1.5f) << "a curve reads as its stored constant";
  // strength() refers to strength_x itself, so writing through it changes the module and also
  // switches the mode away from the curve.
  noise.strength().set_constant(3);
  EXPECT_EQ(noise.strength_x.mode, CurveMode::constant);
  EXPECT_EQ(noise.strength_x.evaluate(0.9f, 0.1f), 3) << "written back: a constant over the whole life";
  noise.strength_y = MinMaxCurve::between(1, 2);
  noise.strength_y.set_constant(7);
  noise.strength_z.set_constant(-2);
  EXPECT_EQ(noise.strength_y.constant(), 7);
  // Blend 0 would pick the lower end, 1, if the random range were still in force.
  EXPECT_EQ(noise.strength_y.evaluate(0.5f, 0), 7);
  EXPECT_EQ(noise.strength_z.constant(), -2);
}

TEST_F(ModulesTest, NoisePushesParticlesSmoothlyAndPerAxis) {
  // Particles that would stand still wander under noise; a zero axis strength keeps that axis.
  ParticleSystem& ps = quiet_system();
  ps.shape.enabled = true;
  ps.shape.shape = EmitterShape::box;
  ps.shape.box_size = {500, 500, 0};
  ps.noise.enabled = true;
  ps.noise.separate_axes = true;
  ps.noise.strength_x.set_constant(80);
  ps.noise.strength_y.set_constant(0);
  ps.noise.frequency = 0.02f;
  ps.emit(50);
  // Plain auto makes a copy here. A reference would follow the system and show no movement at all.
  const auto before = ps.particles();
  // Thirty steps make one second, well inside the life of 10, so no particle dies and index i
  // means the same particle before and after.
  for (int i = 0; i < 30; ++i) ps.simulate(1.0f / 30);
  float moved = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Vec3 a = before[i].position, b = ps.particles()[i].position;
    EXPECT_FLOAT_EQ(a.y, b.y) << "no y strength";
    EXPECT_LE(std::abs(b.x - a.x), 80.0f + 1e-3f) << "at most strength x 1 s";
    moved += std::abs(b.x - a.x);
  }
  // An average over the 50 particles, as the noise may leave a single one almost in place.
  EXPECT_GT(moved / before.size(), 5.0f);
  // One strength for every axis with separate axes off.
  ps.noise.separate_axes = false;
  const auto mid = ps.particles();
  ps.simulate(0.1f);
  float moved_y = 0;
  for (std::size_t i = 0; i < mid.size(); ++i) moved_y += std::abs(ps.particles()[i].position.y - mid[i].position.y);
  EXPECT_GT(moved_y, 0.0f);
}

TEST_F(ModulesTest, SameSeedSameParticles) {
  auto run = [this](std::uint32_t seed, bool auto_seed) {
    engine_.restart();
    // Puts the shared random source in the same state before each run, which is what makes the
    // automatic seeds below repeatable.
    random::seed(99);
    ParticleSystem& ps = quiet_system();
    ps.main.auto_random_seed = auto_seed;
    ps.main.random_seed = seed;
    ps.main.start_speed = MinMaxCurve::between(10, 100);
    ps.shape.enabled = true;
    ps.noise.enabled = true;
    ps.noise.strength().set_constant(30);
    ps.emission.rate_over_time = 50;
    ps.play();
    for (int i = 0; i < 20; ++i) ps.simulate(1.0f / 30);
    // Returned by value, so the particles outlive the engine restart at the start of the next run.
    return ps.particles();
  };
  const auto a = run(5, false), b = run(5, false), c = run(6, false);
  // Equal sizes and a non-empty list are asserted first, because the code below indexes b by a's
  // size and reads the first elements.
  ASSERT_EQ(a.size(), b.size());
  ASSERT_FALSE(a.empty());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].position, b[i].position);
    EXPECT_EQ(a[i].velocity, b[i].velocity);
  }
  EXPECT_NE(a[0].velocity, c[0].velocity);
  // Auto seeds come from the one seeded source: the same run seed gives the same particles.
  const auto d = run(0, true), e = run(0, true);
  EXPECT_EQ(d[0].velocity, e[0].velocity);
}

TEST_F(ModulesTest, EachRendererTintsItsOwnMaterialInstance) {
  auto shared = std::make_shared<Material>();
  shared->name = "Sparkle";
  shared->set_shader_name("Particles/Additive (Soft)");
  shared->set_color("_TintColor", {0.5f, 0.5f, 0.5f, 0.5f});
  SceneObject& a = scenes::create_object("A");
  SceneObject& b = scenes::create_object("B");
  auto* ra = a.add_component<ParticleRenderer>();
  auto* rb = b.add_component<ParticleRenderer>();
  ra->set_shared_material(shared);
  rb->set_shared_material(shared);
  // Asking for the material creates the renderer's own instance the first time and returns the
  // same one afterwards, so a tint written through it is not lost.
  EXPECT_EQ(ra->material(), ra->material()) << "one instance per renderer, kept";
  EXPECT_NE(ra->material(), rb->material());
  EXPECT_NE(ra->material(), shared);
  // Colouring one instance must leave both the other renderer's instance and the shared material
  // at their half grey.
  ra->material()->set_color("_TintColor", {1, 0, 0, 1});
  EXPECT_EQ(rb->material()->get_color("_TintColor"), (Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(shared->get_color("_TintColor"), (Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(ra->tint(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(rb->tint(), (Color{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(ra->material()->shader_name(), "Particles/Additive (Soft)");
  EXPECT_EQ(ra->resolved_blend(), ParticleBlend::additive) << "from the material's shader";
  // A new shared material drops the instance; without one a default particle material is made.
  auto other = std::make_shared<Material>();
  other->set_shader_name("Particles/Alpha Blended");
  ra->set_shared_material(other);
  EXPECT_FALSE(ra->has_material_instance());
  EXPECT_EQ(ra->resolved_blend(), ParticleBlend::alpha_blended);
  auto* rc = scenes::create_object("C").add_component<ParticleRenderer>();
  // Without a material the tint reads as white, which leaves colours unchanged when multiplied.
  EXPECT_EQ(rc->tint(), (Color{1, 1, 1, 1}));
  ASSERT_TRUE(rc->material());
  EXPECT_EQ(rc->material()->shader_name(), kDefaultParticleShader);
  // The default material is also the renderer's own, and tint() follows it from now on.
  rc->material()->set_color("_TintColor", {0, 1, 0, 1});
  EXPECT_EQ(rc->tint(), (Color{0, 1, 0, 1}));
  rc->blend = ParticleBlend::additive;
  EXPECT_EQ(rc->resolved_blend(), ParticleBlend::additive) << "an explicit blend wins";
}

}  // namespace
}  // namespace kestrava::testing
