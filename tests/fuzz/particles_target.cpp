// Particle data: the fields of a particle system (or a whole object when the text has
// "components"), read as scene data, copied into the canvas and simulated and drawn for a few frames.
#include "engine/archive/json_text.h"
#include "engine/scene/scene_data.h"
#include "tests/fuzz/fuzz_world.h"

int kestrava_fuzz_particles(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  fuzz::world();
  auto json = archive::parse_json_text(fuzz::text_of(data, size));
  if (!json) return 0;
  Json object = json->is_object() && json->contains("components")
                    ? *json
                    : Json{{"name", "Particles"},
                           {"components", Json::array({{{"class", "ParticleSystem"}, {"fields", *json}},
                                                       {{"class", "ParticleRenderer"}}})}};
  std::shared_ptr<SceneObject> tree;
  try {
    tree = scene_data::read_tree(object, "fuzz-particles.json", [](std::string_view) { return std::shared_ptr<Asset>(); });
  } catch (const scene_data::DataError&) {
    return 0;
  }
  // Held: the copy's own hooks may destroy it, and it is freed when the frame ends.
  auto copy = scenes::copy_object(*tree, &fuzz::canvas()).shared_from_this();
  fuzz::run_frames(4);
  scenes::destroy_now(*copy);
  return 0;
}
