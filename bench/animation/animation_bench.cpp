// The animation pass with a theme-sized load: 200 animated objects, 6 curves each (position x and
// y, rotation, scale, a colour's alpha, a fill amount), every frame. Target: well under 1 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/animation/animation_data.h"
#include "engine/animation/animation_pass.h"
#include "engine/scene/world.h"
#include "engine/startup/engine.h"
#include "platform/animation.h"
#include "platform/component_registry.h"

namespace kestrava {
namespace {

class Slide : public Component {
 public:
  Color color;
  float fillAmount = 1;
};

void register_bench_classes() {
  define_class<Slide>("BenchSlide", [](auto& c) {
    c.field("color", &Slide::color);
    c.field("fillAmount", &Slide::fillAmount);
  });
}

// The renderer's screen is kept tiny: these measure the animation pass and the scene runtime.
engine::EngineOptions bench_options() {
  engine::EngineOptions options;
  options.class_registrations = {register_bench_classes};
  options.screen_width = 8;
  options.screen_height = 8;
  return options;
}

AssetRef<AnimatorController> slide_controller() {
  auto smooth = [](const char* property, const char* component, float a, float b) {
    std::string c = component[0] ? std::string(R"("component": ")") + component + "\", " : "";
    return "{\"path\": \"Photo\", " + c + "\"property\": \"" + property +
           R"(", "interpolation": "smooth", "keys": [[0, )" + std::to_string(a) + "], [0.7, " + std::to_string(b) +
           "], [1.4, " + std::to_string(a) + "], [2.1, " + std::to_string(b) + "], [2.8, " + std::to_string(a) + "]]}";
  };
  std::string clip_json = R"({"length": 2.8, "loop": true, "curves": [)" + smooth("position.x", "", -360, 360) + "," +
                          smooth("position.y", "", 0, 120) + "," + smooth("euler.z", "", 0, 15) + "," +
                          smooth("scale.x", "", 1, 1.2f) + "," + smooth("color.a", "BenchSlide", 0, 1) + "," +
                          smooth("fillAmount", "BenchSlide", 0, 1) + "]}";
  auto clip = animation::parse_animation_clip(Json::parse(clip_json));
  clip->name = "slide";
  return animation::parse_animator_controller(
      Json::parse(R"({"states": [{"name": "Slide", "clip": "slide"}]})"),
      [clip](std::string_view) { return clip; });
}

void build_theme(int objects) {
  auto ctl = slide_controller();
  SceneObject& canvas = scenes::create_object("Canvas");
  for (int i = 0; i < objects; ++i) {
    SceneObject& holder = scenes::create_object("Card" + std::to_string(i), &canvas);
    scenes::create_object("Photo", &holder).add_component<Slide>();
    auto* a = holder.add_component<Animator>();
    a->controller = ctl;
    a->set_enabled(false);
    a->set_enabled(true);
    a->play(0);
  }
  animation::advance_all(1.0f / 30);  // bindings resolved once, before timing
}

// The animation pass alone, as the frame loop runs it.
void BM_AnimationPass(benchmark::State& state) {
  engine::Engine engine(bench_options());
  const int objects = static_cast<int>(state.range(0));
  build_theme(objects);
  for (auto _ : state) animation::advance_all(1.0f / 30);
  state.counters["curves"] = objects * 6.0;
  state.counters["curves/s"] = benchmark::Counter(objects * 6.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnimationPass)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A whole frame of the scene runtime around it, for scale.
void BM_FrameWithAnimation(benchmark::State& state) {
  engine::Engine engine(bench_options());
  build_theme(static_cast<int>(state.range(0)));
  for (auto _ : state) engine::run_frame(1.0 / 30);
}
BENCHMARK(BM_FrameWithAnimation)->Arg(200)->Unit(benchmark::kMicrosecond);

// Resolving the bindings (done once per animator and clip), for 200 animators.
void BM_BindOnEnable(benchmark::State& state) {
  engine::Engine engine(bench_options());
  build_theme(200);
  auto animators = engine::live_components();
  for (auto _ : state) {
    for (Component* c : animators)
      if (auto* a = dynamic_cast<Animator*>(c)) a->rebind();
    animation::advance_all(1.0f / 30);
  }
}
BENCHMARK(BM_BindOnEnable)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrava

BENCHMARK_MAIN();
