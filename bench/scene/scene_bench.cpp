// Frame cost of per-frame steps and the cost of copying a template.
#include <benchmark/benchmark.h>

#include "engine/scene/scene_data.h"
#include "engine/scene/world.h"
#include "engine/startup/engine.h"
#include "platform/component_registry.h"

namespace kestrava {
namespace {

struct Spinner : Component {
  float angle = 0;
  float speed = 1;
  void on_update() override { angle += speed * 0.016f; }
};

struct Linked : Component {
  float value = 0;
  Ref<SceneObject> target;
};

void register_bench_classes() {
  define_class<Spinner>("BenchSpinner", [](auto& c) { c.field("speed", &Spinner::speed); });
  define_class<Linked>("BenchLinked", [](auto& c) {
    c.field("value", &Linked::value);
    c.field("target", &Linked::target);
  });
}

// The renderer's screen is kept tiny: these measure the scene runtime.
engine::EngineOptions bench_options() {
  engine::EngineOptions options;
  options.class_registrations = {register_bench_classes};
  options.screen_width = 8;
  options.screen_height = 8;
  return options;
}

// One frame of 10,000 components' per-frame steps (plus the rest of the frame's passes).
void BM_FrameOf10000Components(benchmark::State& state) {
  engine::Engine engine(bench_options());
  for (int i = 0; i < 100; ++i) {
    SceneObject& o = scenes::create_object("O" + std::to_string(i));
    for (int j = 0; j < 100; ++j) o.add_component<Spinner>();
  }
  engine::run_frame(1.0 / 30);  // start pass
  for (auto _ : state) engine::run_frame(1.0 / 30);
  state.counters["components"] = 10000;
}
BENCHMARK(BM_FrameOf10000Components)->Unit(benchmark::kMillisecond);

// A copy of a 500-object template: 25 groups of 20 objects, each with a UI rectangle and two
// components, one referencing a sibling inside the tree.
Json make_template() {
  Json groups = Json::array();
  for (int g = 0; g < 25; ++g) {
    Json items = Json::array();
    for (int i = 0; i < 19; ++i) {
      std::string name = "I" + std::to_string(i);
      items.push_back({{"name", name},
                       {"rect", {{"sizeOffset", {100, 100}}}},
                       {"components",
                        {{{"class", "BenchSpinner"}, {"fields", {{"speed", 2.0}}}},
                         {{"class", "BenchLinked"},
                          {"fields", {{"target", "T/G" + std::to_string(g) + "/I0"}, {"value", i}}}}}}});
    }
    groups.push_back({{"name", "G" + std::to_string(g)}, {"rect", Json::object()}, {"children", items}});
  }
  return {{"name", "T"}, {"rect", Json::object()}, {"children", groups}};
}

void BM_CopyOf500ObjectTemplate(benchmark::State& state) {
  engine::Engine engine(bench_options());
  auto tmpl = scene_data::read_tree(make_template(), "bench.json");
  SceneObject& parent = scenes::create_object("Canvas", nullptr, true);
  for (auto _ : state) {
    SceneObject& copy = scenes::copy_object(*tmpl, &parent);
    benchmark::DoNotOptimize(&copy);
    state.PauseTiming();
    scenes::destroy_now(copy);
    engine::run_frame(1.0 / 30);  // drop the torn-down components from the live list
    state.ResumeTiming();
  }
  state.counters["objects"] = 1 + 25 * 20;
}
BENCHMARK(BM_CopyOf500ObjectTemplate)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrava

BENCHMARK_MAIN();
