// Animation data: one JSON text read as a clip and as a controller (an object may carry both, the
// controller's clips then being that clip); a controller that reads is played by an animator.
#include "engine/animation/animation_data.h"
#include "engine/archive/json_text.h"
#include "platform/animation.h"
#include "tests/fuzz/fuzz_world.h"

int kestrava_fuzz_animation(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  fuzz::world();
  auto json = archive::parse_json_text(fuzz::text_of(data, size));
  if (!json) return 0;
  AssetRef<AnimationClip> clip;
  try {
    clip = animation::parse_animation_clip(*json, "fuzz.anim.json");
  } catch (const animation::AnimationDataError&) {
  }
  AssetRef<AnimatorController> controller;
  try {
    controller = animation::parse_animator_controller(
        *json,
        [&](std::string_view path) -> archive::Result<AssetRef<AnimationClip>> {
          if (!clip) return archive::Result<AssetRef<AnimationClip>>::failure("no clip \"" + std::string(path) + "\"");
          return clip;
        },
        "fuzz.controller.json");
  } catch (const animation::AnimationDataError&) {
    return 0;
  }
  SceneObject& o = scenes::create_object("Animated", &fuzz::canvas(), true);
  const auto held = o.shared_from_this();  // freed only after the frames below, whatever they do
  scenes::create_object("Image", &o, true);
  auto* animator = o.add_component<Animator>();
  animator->set_enabled(false);
  animator->controller = controller;
  animator->set_enabled(true);
  fuzz::run_frames(2);
  animator->play(1);
  fuzz::run_frames(1);
  scenes::destroy_now(o);
  return 0;
}
