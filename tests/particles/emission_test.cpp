// Emission by rate and bursts, start delay, looping, lifetimes, playback controls, time scale.
#include <cmath>
#include <functional>
#include <limits>

#include "engine/scene/class_registry.h"
#include "platform/component_registry.h"
#include "tests/particles/particle_fixtures.h"

namespace kestrava::testing {
namespace {

using EmissionTest = ParticleTest;

// Nothing calls play() here: the systems start themselves on the first frame. The expected count
// is rate times elapsed time, so 12 per second over 48 frames of 1/32 s (1.5 s) gives 18.
TEST_F(EmissionTest, RateOverTimeEmitsThatManyPerSecond) {
  struct Case {
    float rate;
    int frames;
    std::size_t expected;
  };
  // Steps of 1/32 s keep the sums exact.
  for (Case c : {Case{8, 32, 8}, Case{16, 16, 8}, Case{32, 32, 32}, Case{4, 64, 8}, Case{12, 48, 18}, Case{40, 8, 10}}) {
    // A case must not count the particles of the one before, so each gets its own system. The
    // longest case runs 2 s, well inside the fixture's 10 s lifetime, so no particle dies before
    // the count.
    engine_.restart();
    ParticleSystem& ps = quiet_system();
    ps.emission.rate_over_time = c.rate;
    frames(c.frames, 1.0 / 32);
    EXPECT_EQ(ps.particle_count(), c.expected) << "rate " << c.rate << " over " << c.frames << " frames";
  }
}

TEST_F(EmissionTest, RateIsEvenAcrossFramesOfAnyLength) {
  // One big step emits the same as many small ones; the carry keeps fractions.
  ParticleSystem& a = quiet_system("A");
  ParticleSystem& b = quiet_system("B");
  // The rate is chosen to leave a fraction at each step: 12.5 * 0.0625 is 0.78125 of a particle.
  // Rounding per step would give 0 or 32 after two seconds instead of 25.
  a.emission.rate_over_time = b.emission.rate_over_time = 12.5f;
  a.play();
  b.play();
  for (int i = 0; i < 32; ++i) a.simulate(0.0625f);
  b.simulate(2.0f);
  EXPECT_EQ(a.particle_count(), 25u);
  EXPECT_EQ(b.particle_count(), 25u);
}

TEST_F(EmissionTest, BurstsFireAtTheirTimeWithTheirCyclesAndAgainEachLoop) {
  ParticleSystem& ps = quiet_system();
  ps.main.duration = 1;
  // A burst is time, count, cycles, interval. The second one fires 10 particles at 0.5, 0.6 and
  // 0.7, so the steps below each end between two firings, at 0.55, 0.65 and 0.75.
  ps.emission.bursts = {{0.0f, 5, 1, 0.01f}, {0.5f, 10, 3, 0.1f}};
  ps.play();
  ps.simulate(0.01f);
  EXPECT_EQ(ps.particle_count(), 5u) << "a burst at time 0 fires on the first step";
  // A step covers its start but not its end: a burst due exactly when the step ends belongs to the
  // next step. That keeps it from firing twice or being lost at the boundary.
  ps.simulate(0.49f);  // now at 0.5: the burst at 0.5 has not fired yet
  EXPECT_EQ(ps.particle_count(), 5u);
  ps.simulate(0.05f);
  EXPECT_EQ(ps.particle_count(), 15u);
  ps.simulate(0.1f);
  EXPECT_EQ(ps.particle_count(), 25u);
  ps.simulate(0.1f);
  EXPECT_EQ(ps.particle_count(), 35u);
  ps.simulate(0.3f);  // the cycle ends at 1.0 and the next begins with the burst at 0
  EXPECT_EQ(ps.particle_count(), 40u);
}

// Both sources ask for far more than fits, 50 from the burst and 100 * 0.5 = 50 from the rate. The
// cap also holds for a direct emit() on a full system, which adds nothing.
TEST_F(EmissionTest, MaxParticlesCapsEmission) {
  ParticleSystem& ps = quiet_system();
  ps.main.max_particles = 12;
  ps.emission.bursts = {{0, 50}};
  ps.emission.rate_over_time = 100;
  ps.play();
  ps.simulate(0.5f);
  EXPECT_EQ(ps.particle_count(), 12u);
  ps.emit(5);
  EXPECT_EQ(ps.particle_count(), 12u);
}

TEST_F(EmissionTest, HostileRatesAndCountsStayBounded) {
  ParticleSystem& ps = quiet_system();
  ps.main.max_particles = 100;
  ps.emission.rate_over_time = 1e30f;
  // An interval of 0 puts all 100000 cycles at the same moment, so looping over cycles or over
  // requested particles would not end in reasonable time unless the cap cuts it short.
  ps.emission.bursts = {{0, 1e30f, 100000, 0}};
  ps.play();
  ps.simulate(1e9f);  // a stalled frame
  EXPECT_EQ(ps.particle_count(), 100u);
  // A NaN step must leave the count as it was: neither emitting nor killing the live particles.
  ps.simulate(std::nanf(""));
  EXPECT_EQ(ps.particle_count(), 100u);
}

// Values a host or a theme can write into a live system mid-cycle: the next frames do bounded work
// (they return) and never hold more than maxParticles (lowering it leaves the live ones).
TEST_F(EmissionTest, HostileMainAndEmissionValuesOnALiveSystemCostABoundedFrame) {
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::function<void(ParticleSystem&)> change;
  };
  // Writes a whole settings struct from JSON through the registered field, where the other cases
  // assign members directly. The returned lambda keeps only the two pointers, which is enough
  // because the callers pass string literals.
  auto set_json = [](const char* field, const char* value) {
    return [field, value](ParticleSystem& ps) {
      // The setter needs a context to look up objects and assets. The JSON used here names
      // neither, so resolving to null is enough.
      struct NoReferences : DataContext {
        SceneObject* resolve_object(std::string_view) override { return nullptr; }
        std::shared_ptr<Asset> resolve_asset(std::string_view) override { return nullptr; }
      } ctx;
      registry::find_field(*registry::find("ParticleSystem"), field)->set(ps, Json::parse(value), ctx);
    };
  };
  // Each change is applied about 4 s into a 5 s cycle, so a duration of 1 leaves the position
  // several cycle lengths past the end.
  const Case cases[] = {
      {"duration below the cycle position", [](ParticleSystem& ps) { ps.main.duration = 1; }},
      {"duration below the cycle position, not looping",
       [](ParticleSystem& ps) { ps.main.duration = 1, ps.main.looping = false; }},
      {"duration 0", [](ParticleSystem& ps) { ps.main.duration = 0; }},
      {"duration negative", [](ParticleSystem& ps) { ps.main.duration = -3; }},
      {"duration NaN", [=](ParticleSystem& ps) { ps.main.duration = nan; }},
      {"duration infinite", [=](ParticleSystem& ps) { ps.main.duration = inf; }},
      {"duration tiny", [](ParticleSystem& ps) { ps.main.duration = 1e-30f; }},
      {"rate huge", [](ParticleSystem& ps) { ps.emission.rate_over_time = 3.4e38f; }},
      {"rate infinite", [=](ParticleSystem& ps) { ps.emission.rate_over_time = inf; }},
      {"rate NaN", [=](ParticleSystem& ps) { ps.emission.rate_over_time = nan; }},
      {"start lifetime 0", [](ParticleSystem& ps) { ps.main.start_lifetime = 0; }},
      {"lifetime curve 0 and huge bursts",
       [](ParticleSystem& ps) {
         // A lifetime given as a curve, here constantly 0, rather than as the plain number of the
         // case above. Particles that die at birth never fill the system, so the cap on live
         // particles alone does not bound the work of these bursts.
         ps.main.start_lifetime = MinMaxCurve::of_curve(ParticleCurve::constant(0));
         ps.emission.bursts = {{0, 3.4e38f, 100000, 0}, {0.5f, 3.4e38f, 100000, 0}};
       }},
      {"bursts of NaN", [=](ParticleSystem& ps) { ps.emission.bursts = {{nan, nan, 100000, nan}}; }},
      {"simulation speed huge", [](ParticleSystem& ps) { ps.main.simulation_speed = 3.4e38f; }},
      {"simulation speed NaN", [=](ParticleSystem& ps) { ps.main.simulation_speed = nan; }},
      {"noise scrolling at the largest speeds",
       [](ParticleSystem& ps) {
         ps.noise.enabled = true;
         ps.noise.scroll_speed = 3.4e38f;
         ps.main.simulation_speed = 3.4e38f;
       }},
      {"start delay NaN", [=](ParticleSystem& ps) { ps.main.start_delay = nan, ps.stop(), ps.play(); }},
      {"maxParticles negative", [](ParticleSystem& ps) { ps.main.max_particles = -1; }},
      {"set: main with a short duration", set_json("main", R"({"duration": 0.5, "maxParticles": 200})")},
      {"set: main with the smallest duration", set_json("main", R"({"duration": 1e-38, "maxParticles": 200})")},
      {"set: main with the largest duration", set_json("main", R"({"duration": 3.4e38, "maxParticles": 200})")},
      {"set: main with a huge simulation speed",
       set_json("main", R"({"duration": 0.5, "simulationSpeed": 3.4e38, "maxParticles": 200})")},
      {"set: huge emission", set_json("emission", R"({"rateOverTime": 3.4e38,
         "bursts": [{"time": 0, "count": 3.4e38, "cycles": 100000, "interval": 0}]})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::reset_world();
    ParticleSystem& ps = quiet_system();
    ps.main.duration = 5;
    ps.main.max_particles = 200;
    // 20 per second for 4 s leaves about 80 live particles, under the limit of 200, so every
    // change meets a system that is neither empty nor full.
    ps.emission.rate_over_time = 20;
    frames(120);  // four seconds into the cycle
    ASSERT_NEAR(ps.time(), 4.0f, 0.05f);
    c.change(ps);
    frames(3);
    EXPECT_LE(ps.particle_count(), 200u) << "maxParticles, or fewer";
    // A NaN position would stay NaN through every later addition, and the system could not recover
    // once the values are sane again.
    EXPECT_FALSE(std::isnan(ps.time()));
    // Sane values again: the system goes on emitting as before.
    ps.main.duration = 5;
    ps.main.looping = true;
    ps.main.simulation_speed = 1;
    ps.main.start_lifetime = 10;
    ps.main.start_delay = 0;
    ps.main.max_particles = 200;
    ps.emission.rate_over_time = 30;
    ps.emission.bursts.clear();
    ps.clear();
    // Some changes end the cycle, such as the short duration without looping, and such a system
    // has to be started again. One still emitting is left alone, to show that it recovers by
    // itself.
    if (!ps.is_emitting()) ps.play();
    // 30 frames of 1/30 s at 30 per second give 30 particles. The tolerance of one allows for
    // emission resuming partway to the next particle.
    frames(30);
    EXPECT_NEAR(static_cast<double>(ps.particle_count()), 30.0, 1.0);
  }
}

TEST_F(EmissionTest, ParticlesDieAtTheEndOfTheirLifetime) {
  ParticleSystem& ps = quiet_system();
  ps.main.start_lifetime = 1;
  ps.emission.bursts = {{0, 8}};
  ps.main.looping = false;
  ps.main.duration = 5;
  ps.play();
  ps.simulate(0.5f);
  ASSERT_EQ(ps.particle_count(), 8u);
  EXPECT_FLOAT_EQ(ps.particles()[0].age, 0.5f);
  // Ages reach 0.99 here, just short of the lifetime of 1, and 1.01 after the next step, so the
  // two checks enclose the moment of death.
  ps.simulate(0.49f);
  EXPECT_EQ(ps.particle_count(), 8u);
  ps.simulate(0.02f);
  EXPECT_EQ(ps.particle_count(), 0u);
}

TEST_F(EmissionTest, RandomLifetimesStayBetweenTheirTwoConstants) {
  ParticleSystem& ps = quiet_system();
  ps.main.start_lifetime = MinMaxCurve::between(1, 3);
  ps.emit(400);
  // Both start outside the range 1 to 3, so the first particle replaces them.
  float lo = 10, hi = 0;
  for (const Particle& p : ps.particles()) {
    lo = std::min(lo, p.lifetime);
    hi = std::max(hi, p.lifetime);
  }
  EXPECT_GE(lo, 1.0f);
  EXPECT_LE(hi, 3.0f);
  // With 400 even draws, the chance that none lands in the lowest twentieth of the range is about
  // one in a billion, and the fixture's fixed seed makes the outcome repeatable.
  EXPECT_LT(lo, 1.1f) << "spread over the whole range";
  EXPECT_GT(hi, 2.9f);
}

TEST_F(EmissionTest, SteadyStateCountIsRateTimesLifetime) {
  ParticleSystem& ps = quiet_system();
  ps.emission.rate_over_time = 20;
  ps.main.start_lifetime = 2;
  // 150 frames are 5 s, more than twice the lifetime, so births and deaths have balanced: 20 * 2 =
  // 40. One particle may be on either side of its end.
  frames(150);
  EXPECT_NEAR(static_cast<double>(ps.particle_count()), 40.0, 1.0);
}

TEST_F(EmissionTest, StartDelayHoldsEmissionBack) {
  ParticleSystem& ps = quiet_system();
  ps.main.start_delay = 0.5f;
  ps.emission.bursts = {{0, 3}};
  ps.play();
  ps.simulate(0.4f);
  EXPECT_EQ(ps.particle_count(), 0u);
  EXPECT_EQ(ps.time(), 0.0f);
  // The first 0.1 s of this step uses up the rest of the delay and only the other 0.1 s plays,
  // which is why both the time and the age read 0.1.
  ps.simulate(0.2f);
  EXPECT_EQ(ps.particle_count(), 3u);
  EXPECT_NEAR(ps.time(), 0.1f, 1e-5);
  EXPECT_NEAR(ps.particles()[0].age, 0.1f, 1e-5) << "emitted when the delay ran out, inside the step";
}

TEST_F(EmissionTest, NonLoopingSystemStopsEmittingAfterItsDurationAndEndsWhenEmpty) {
  ParticleSystem& ps = quiet_system();
  ps.main.looping = false;
  ps.main.duration = 1;
  ps.main.start_lifetime = 0.5f;
  ps.emission.rate_over_time = 10;
  ps.play();
  // One step covers the whole cycle, yet particles whose life ended inside it are already gone.
  // Ten are emitted, at 0.1 to 1.0, and those from 0.6 on remain.
  ps.simulate(1.0f);
  EXPECT_EQ(ps.particle_count(), 5u) << "those emitted in the last half second live";
  EXPECT_FALSE(ps.is_emitting());
  EXPECT_TRUE(ps.is_alive());
  // Not emitting and not alive are separate states: the system counts as playing until its last
  // particle has died.
  ps.simulate(1.0f);
  EXPECT_EQ(ps.particle_count(), 0u);
  EXPECT_FALSE(ps.is_alive());
  EXPECT_FALSE(ps.is_playing());
}

TEST_F(EmissionTest, StopPauseClearAndPlay) {
  ParticleSystem& ps = quiet_system();
  ps.emission.rate_over_time = 10;
  ps.play();
  ps.simulate(1.0f);
  ASSERT_EQ(ps.particle_count(), 10u);
  ps.pause();
  ps.simulate(1.0f);
  EXPECT_EQ(ps.particle_count(), 10u);
  // The first particle appears after 1/10 s, not at time 0, so its age after one second is 0.9.
  EXPECT_FLOAT_EQ(ps.particles()[0].age, 0.9f) << "paused: nothing ages";
  ps.play();
  ps.stop();
  ps.simulate(1.0f);
  EXPECT_EQ(ps.particle_count(), 10u) << "stopped emitting; the live ones go on";
  EXPECT_FLOAT_EQ(ps.particles()[0].age, 1.9f);
  // Passing true also removes the live particles, so the play() below counts from zero: 10 per
  // second for 0.5 s is 5.
  ps.stop(true);
  EXPECT_EQ(ps.particle_count(), 0u);
  EXPECT_FALSE(ps.is_alive());
  ps.play();
  ps.simulate(0.5f);
  EXPECT_EQ(ps.particle_count(), 5u);
}

TEST_F(EmissionTest, PlaysOnStartAdvancesByFrameTimeAndFreezesAtTimeScaleZero) {
  ParticleSystem& ps = quiet_system();
  ps.emission.rate_over_time = 30;
  frames(15);
  EXPECT_TRUE(ps.is_playing());
  EXPECT_EQ(ps.particle_count(), 15u);
  time::set_scale(0);
  frames(30);
  EXPECT_EQ(ps.particle_count(), 15u);
  // One particle is emitted per frame, the first at the end of frame 1, so after 15 frames it has
  // aged 14 of them.
  EXPECT_NEAR(ps.particles()[0].age, 14.0f / 30, 1e-4) << "time scale 0 freezes ages too";
  // The time scale is global rather than part of the system, so it is restored before the speed
  // checks. At speed 2, 15 frames count as one second and add 30 particles to the 15.
  time::set_scale(1);
  ps.main.simulation_speed = 2;
  frames(15);
  EXPECT_EQ(ps.particle_count(), 45u) << "simulation speed 2 plays at double speed";
  ps.main.simulation_speed = 0;
  frames(15);
  EXPECT_EQ(ps.particle_count(), 45u);
}

TEST_F(EmissionTest, PlayOnStartOffWaitsForPlay) {
  // Built without quiet_system, so the component keeps its default rate. The 10 particles after
  // one second below therefore depend on that default being 10 per second.
  SceneObject& o = scenes::create_object("Idle");
  auto* ps = o.add_component<ParticleSystem>();
  ps->main.play_on_start = false;
  frames(10);
  EXPECT_FALSE(ps->is_playing());
  EXPECT_EQ(ps->particle_count(), 0u);
  ps->Play();
  frames(32, 1.0 / 32);
  EXPECT_EQ(ps->particle_count(), 10u);
}

TEST_F(EmissionTest, InactiveObjectsHoldStill) {
  ParticleSystem& ps = quiet_system();
  ps.emission.rate_over_time = 30;
  frames(10);
  // At one particle per frame, the 10 frames spent inactive would otherwise bring the count to 20.
  ps.object().set_active(false);
  frames(10);
  EXPECT_EQ(ps.particle_count(), 10u);
}

}  // namespace
}  // namespace kestrava::testing
