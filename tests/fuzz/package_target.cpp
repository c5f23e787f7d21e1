// Package bytes as a file holds them, through the whole load: de-scramble, zip, manifest, every
// asset's decoder, the materials; then the first templates are copied into the scene and drawn.
#include <memory>
#include <vector>

#include "engine/archive/package_reader.h"
#include "platform/package_scramble.h"
#include "platform/scene_template.h"
#include "platform/theme_package.h"
#include "tests/fuzz/fuzz_world.h"

int kestrava_fuzz_package(const std::uint8_t* data, std::size_t size) {
  using namespace kestrava;
  fuzz::world();
  std::vector<std::uint8_t> bytes(data, data + size);
  descramble_package_bytes(bytes, default_package_scramble_offset);
  auto opened = archive::open_theme_package(std::move(bytes), archive::package_load_limits());
  if (!opened) return 0;
  ThemePackageRef package = *opened;
  std::vector<std::shared_ptr<SceneObject>> copies;  // held: a copy's own hooks may destroy it
  for (const std::string& path : package->asset_paths()) {
    try {
      auto tpl = std::dynamic_pointer_cast<SceneTemplate>(package->load_asset(path));
      if (tpl && tpl->root && copies.size() < 2) copies.push_back(scenes::copy_object(*tpl->root, &fuzz::canvas()).shared_from_this());
    } catch (const PackageError&) {
      // a bad asset is data: the loader names it and goes on
    }
  }
  package->materials();
  fuzz::run_frames(2);
  for (const auto& c : copies) scenes::destroy_now(*c);
  package->release(true);
  free_unreferenced_resources();
  return 0;
}
