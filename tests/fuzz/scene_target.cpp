// Scene and template data: JSON text to object trees (a scene's "objects", or one template), written
// back, copied into the scene and drawn. Asset references resolve to nothing, as outside a package.
#include <memory>
#include <vector>

#include "engine/archive/json_text.h"
#include "engine/scene/scene_data.h"
#include "tests/fuzz/fuzz_world.h"

int kestrava_fuzz_scene(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  fuzz::world();
  auto json = archive::parse_json_text(fuzz::text_of(data, size));
  if (!json) return 0;
  const scene_data::AssetResolver no_assets = [](std::string_view) { return std::shared_ptr<Asset>(); };
  std::vector<std::shared_ptr<SceneObject>> roots;
  try {
    if (json->is_object() && json->contains("objects"))
      roots = scene_data::read_roots((*json)["objects"], "fuzz.json", no_assets);
    else
      roots.push_back(scene_data::read_tree(*json, "fuzz.json", no_assets));
  } catch (const scene_data::DataError&) {
    return 0;
  }
  // Held, not pointed to: a copy's own hooks may destroy it, and it is freed when the frame ends.
  std::vector<std::shared_ptr<SceneObject>> copies;
  for (const auto& root : roots) {
    scene_data::write_tree(*root);
    if (copies.size() < 4) copies.push_back(scenes::copy_object(*root, &fuzz::canvas()).shared_from_this());
  }
  fuzz::run_frames(2);
  for (const auto& c : copies) scenes::destroy_now(*c);
  return 0;
}
