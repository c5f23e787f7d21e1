// 2,000 live particles at 720 x 1280: the simulation alone, and simulated and drawn (sprites, additive
// and alpha-blended) on 1 and 2 threads. Target: under 4 ms a frame on 2 threads.
#include <benchmark/benchmark.h>

#include "common/random.h"
#include "engine/particles/particle_draws.h"
#include "engine/raster/thread_pool.h"
#include "engine/scene/world.h"
#include "engine/startup/engine.h"
#include "platform/particles.h"

namespace kestrava {
namespace {

constexpr int kWidth = 720, kHeight = 1280;
constexpr float kStep = 1.0f / 30;

// Confetti over the whole frame: 1,000 a second living 2 s, so 2,000 live once warmed up.
struct Confetti {
  // Declared first, so the engine exists before the constructor body creates objects. The two
  // pointers below are borrowed and are not deleted here.
  engine::Engine engine;
  ParticleSystem* system = nullptr;
  ParticleRenderer* renderer = nullptr;

  explicit Confetti(ParticleBlend blend) {
    // Seeded before anything is created or simulated, so that each benchmark starts from the same
    // confetti.
    random::seed(3);
    SceneObject& o = scenes::create_object("Confetti");
    system = o.add_component<ParticleSystem>();
    renderer = o.add_component<ParticleRenderer>();
    renderer->blend = blend;
    auto& m = system->main;
    // Equal to the emission rate times the lifetime, 1000 * 2. Raising either of those alone would
    // make this cap the limit.
    m.max_particles = 2000;
    m.start_lifetime = 2;
    m.start_speed = MinMaxCurve::between(20, 120);
    m.start_size = MinMaxCurve::between(12, 28);
    m.start_rotation = MinMaxCurve::between(0, 360);
    m.start_color = MinMaxColor::between({1, 0.8f, 0.2f, 1}, {0.3f, 0.6f, 1, 1});
    m.gravity = 40;
    system->emission.rate_over_time = 1000;
    system->shape.shape = EmitterShape::box;
    system->shape.box_size = {720, 1280, 0};
    system->color_over_lifetime.enabled = true;
    // The keys are fractions of a particle's life: with 2 s to live it is fully visible at 0.2 s,
    // then fades until it dies.
    system->color_over_lifetime.color = {{{0, {1, 1, 1, 0}}, {0.1f, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}}};
    system->size_over_lifetime.enabled = true;
    system->size_over_lifetime.x = MinMaxCurve::of_curve(ParticleCurve::line(1, 0.4f));
    system->noise.enabled = true;
    system->noise.strength().set_constant(60);
    system->noise.frequency = 0.01f;
    system->noise.scroll_speed = 0.5f;
    system->play();
    // 90 steps of 1/30 s are 3 s, longer than the 2 s lifetime, so births and deaths balance
    // before timing starts. The system must already be playing.
    for (int i = 0; i < 90; ++i) system->simulate(kStep);
  }
};

particles::DrawContext frame_context() {
  // Moves the origin to the frame's centre and turns y from up to down: (0, 0) lands on (360, 640)
  // and (-360, 640) on (0, 0).
  return {raster::Matrix3{{1, 0, kWidth / 2.0, 0, -1, kHeight / 2.0, 0, 0, 1}}, kWidth, kHeight};
}

void BM_Simulate2000(benchmark::State& state) {
  Confetti c(ParticleBlend::additive);
  for (auto _ : state) {
    // Each iteration moves the same system on by one step, so the cost is that of a steady crowd,
    // without the warm-up.
    c.system->simulate(kStep);
    benchmark::DoNotOptimize(c.system->particle_count());
  }
  state.counters["live"] = static_cast<double>(c.system->particle_count());
}
BENCHMARK(BM_Simulate2000)->Unit(benchmark::kMillisecond);

// The parts of a frame, on one thread: clearing the frame, building the batch, drawing it.
void BM_FrameParts(benchmark::State& state) {
  Confetti c(ParticleBlend::additive);
  raster::Surface frame(kWidth, kHeight);
  const auto context = frame_context();
  raster::DisplayList clear, sprites;
  clear.clear({0, 0, 0, 1});
  // Built once for the drawing case. The system is not simulated again here, so all iterations
  // work on identical particles.
  particles::append_particle_draws(*c.system, *c.renderer, context, sprites);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: clear.execute(frame); break;
      case 1: {
        // A new list each time, so its allocations are part of the building cost; the full-frame
        // benchmark below reuses one list.
        raster::DisplayList list;
        particles::append_particle_draws(*c.system, *c.renderer, context, list);
        benchmark::DoNotOptimize(list.size());
        break;
      }
      default: sprites.execute(frame); break;
    }
    benchmark::DoNotOptimize(frame.row(kHeight / 2)[kWidth / 2]);
  }
}
BENCHMARK(BM_FrameParts)->ArgName("clear_build_draw")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SimulateAndDraw2000(benchmark::State& state) {
  Confetti c(state.range(1) ? ParticleBlend::additive : ParticleBlend::alpha_blended);
  // Made before the loop, which keeps thread start-up out of the frame time.
  raster::ThreadPool pool(static_cast<int>(state.range(0)));
  raster::Surface frame(kWidth, kHeight);
  const auto context = frame_context();
  raster::DisplayList list;
  std::size_t quads = 0;
  for (auto _ : state) {
    c.system->simulate(kStep);
    // The list is reused from frame to frame, so it is reset first; the clear then goes in ahead
    // of the sprites because it must be drawn beneath them.
    list.reset();
    list.clear({0.05f, 0.05f, 0.1f, 1});
    quads = particles::append_particle_draws(*c.system, *c.renderer, context, list);
    list.execute(frame, pool);
    benchmark::DoNotOptimize(frame.row(kHeight / 2)[kWidth / 2]);
  }
  state.counters["live"] = static_cast<double>(c.system->particle_count());
  state.counters["quads"] = static_cast<double>(quads);
}
// Real time is used because part of the drawing happens on pool threads, which the calling
// thread's CPU time would not show.
BENCHMARK(BM_SimulateAndDraw2000)
    ->ArgNames({"threads", "additive"})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kestrava

BENCHMARK_MAIN();
